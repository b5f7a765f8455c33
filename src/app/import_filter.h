#pragma once

#include <QString>

#include <vector>

namespace qm::app {

// One entry of the open-picture dialog's filter list: the description the
// dialog shows and the patterns (separated by ";") it matches.
struct ImportFilterEntry {
    QString description;
    QString patterns;
};

// The entries, in order: the classic fourteen, then the modern photos. The
// first entry's description is the classic one; its patterns are all the
// extensions the folder import takes (ImportableExtensions), lower case.
const std::vector<ImportFilterEntry>& ImportFilterEntries();

// The list in the form a QFileDialog takes: each entry as its description
// followed by its patterns in lower and in upper case, space-separated, in
// parentheses, the entries
// joined by ";;". A dialog with the option HideNameFilterDetails then shows
// each description alone and matches the patterns.
QString ImportFilter();

}  // namespace qm::app
