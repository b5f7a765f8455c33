#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vault/progress.h"
#include "vault/record.h"

namespace qm {

class Vault;
class VaultKey;

// The imported file's bytes of a picture, for the viewer: its record
// decrypted, less the 276-byte header, never more bytes than the header
// states. Raises FileOpenError when the record cannot be opened and
// PictureError when it is damaged (shorter than its header says).
std::vector<std::uint8_t> ReadPicture(const VaultKey& key, const ItemTag& tag);

// targetFolder + "/" + exportName, after checking the name, which comes from
// a record header and is not trusted: an empty name, "." or "..", or one
// that holds a "/" raises PictureError instead of writing elsewhere.
std::string ExportTargetPath(const std::string& targetFolder, const std::string& exportName);

// name with " (n)" before its extension: "IMG_0001.jpg", 2 gives
// "IMG_0001 (2).jpg"; a name without one (or only a leading dot) gets it at
// its end.
std::string NumberedName(std::string_view name, int n);

// Decrypts each picture, in the order given, into targetFolder under its
// export name (the file-name part of the SourcePath in its header). Nothing
// is replaced or merged: a name taken there, by a file of the user's or by an
// earlier picture of the same export, gets the next free " (2)", " (3)"...
// (NumberedName), counted in the result's renamed. Each file is streamed from
// record to a temporary name and put in place only where nothing is; it
// never holds more bytes than the record's header states. A record that is
// damaged (shorter than its header says, too short for a header, unreadable)
// or whose name cannot be used is listed among the failures and the export
// goes on. A target file that cannot be written (a full disk) stops the
// export with an error naming it.
OperationResult ExportImages(const VaultKey& key, const std::vector<ItemTag>& tags,
                             const std::string& targetFolder, const ProgressFn& progress = {});

// Deletes each picture: its record file, then its thumbnail file, so that a
// picture is unlisted as soon as its record has gone. A run cut off on the
// way is finished by the next one. A file already gone counts as deleted; a
// picture whose record cannot be deleted stays whole and is listed among the
// failures.
OperationResult DeleteImages(Vault& vault, const std::vector<ItemTag>& tags, const ProgressFn& progress = {});

// Moves each picture's pair into the vault folder targetFolder, thumbnail
// first, never replacing a file there: a picture whose stamp is taken in the
// target gets the next free one. A picture that is already in targetFolder
// stays where it is. A run cut off on the way is finished by the next one.
// When a record cannot follow its thumbnail, the thumbnail is moved back, so
// a pair is never split; the picture is listed among the failures.
OperationResult MoveImages(Vault& vault, const std::vector<ItemTag>& tags, const std::string& targetFolder,
                           const ProgressFn& progress = {});

}  // namespace qm
