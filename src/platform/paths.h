#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

// Path text helpers. Paths are raw bytes joined with "/"; nothing here
// touches the disk.

// path without the "/" it ends with (several of them), keeping "/" itself.
std::string WithoutTrailingSlash(std::string path);

// The folder part of path: everything before its last "/" ("/" for a file in
// the root, "." when there is no "/").
std::string FolderOf(std::string_view path);

// The last component of path: everything after its last "/".
std::string NameOf(std::string_view path);

// folder + "/" + name, without doubling a "/" that folder already ends with.
std::string JoinPath(std::string_view folder, std::string_view name);

// The lower-cased extension of path's last component: the text from its last
// "." on, dot included; empty when it has no ".". Only A-Z are lowered.
std::string LowerExtension(std::string_view path);

}  // namespace qm::platform
