#pragma once

#include <string>

#include "vault/folder_tree.h"

namespace qm::test {

// A readable picture of a tree: "Images{Alpha{inner},alpha2,beta}".
inline std::string Shape(const FolderNode& node) {
    std::string s = node.name;
    if (!node.children.empty()) {
        s += "{";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (i > 0) s += ",";
            s += Shape(node.children[i]);
        }
        s += "}";
    }
    return s;
}

}  // namespace qm::test
