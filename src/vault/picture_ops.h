#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/container.h"
#include "vault/progress.h"
#include "vault/record.h"

namespace qm {

// The imported file's bytes of a picture, for the viewer: its record
// decrypted, less the 276-byte header. Raises FileOpenError when the record
// cannot be opened and PictureError when it is too short to hold a header.
std::vector<std::uint8_t> ReadPicture(Container& container, const ItemTag& tag);

// targetFolder + "/" + exportName, after checking the name, which comes from
// a record header and is not trusted: an empty name, "." or "..", or one
// that holds a "/" raises PictureError instead of writing elsewhere.
std::string ExportTargetPath(const std::string& targetFolder, const std::string& exportName);

// Decrypts each picture, in the order given, into targetFolder under its
// export name (the file-name part of its SourcePath), replacing a file of
// that name; of two pictures with the same name the later wins. Each file is
// streamed from record to target and written crash-safely. The first failure
// stops the export with an error naming the file; the pictures before it stay
// exported.
OperationResult ExportImages(Container& container, const std::vector<ItemTag>& tags,
                             const std::string& targetFolder, const ProgressFn& progress = {});

// Deletes each picture's thumbnail file, then its record file. A file already
// gone counts as deleted; any other failure stops the deletion with an
// PictureError naming the file.
OperationResult DeleteImages(const std::vector<ItemTag>& tags, const ProgressFn& progress = {});

// Moves each picture's pair into the vault folder targetFolder, thumbnail
// first, never replacing a file there. A picture that is already in
// targetFolder stays where it is. When the record cannot follow its
// thumbnail, the thumbnail is moved back, so a pair is never split; the move
// then stops with an PictureError naming the file.
OperationResult MoveImages(const std::vector<ItemTag>& tags, const std::string& targetFolder,
                           const ProgressFn& progress = {});

}  // namespace qm
