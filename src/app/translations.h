#pragma once

namespace qm::app {

// Loads the window's texts and Qt's own (its dialogs and buttons) for the
// first of the system's languages there is a translation for. The sources
// are English; English itself needs only its plural forms ("1 picture",
// "2 pictures"), which are also what a language without a translation gets.
void InstallTranslations();

}  // namespace qm::app
