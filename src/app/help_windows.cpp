/*
 * Builds the Help menu's two windows as rich-text labels in small dialogs that delete themselves
 * when closed. The key lists are static tables of English strings marked with QT_TRANSLATE_NOOP
 * under one context; KeyTable translates them under that same context only when a window opens,
 * HTML-escapes each one and lays them out as table rows. ShowTextWindow wraps the resulting HTML
 * with a Close button, fixes the dialog's size to its content, centres it over the parent's
 * window, shows it without blocking and returns it. The About window fills its text from the
 * version strings.
 */
#include "help_windows.h"

#include "dialog_button.h"
#include "icons.h"
#include "version.h"
#include "window_geometry.h"
#include "window_look.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace qm::app {
namespace {

// Key and what it does, by where it works.
const std::pair<const char*, const char*> kGridKeys[] = {
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Ctrl+I"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Import multiple images")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Return"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "View the current picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Delete"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Delete the selected pictures")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Ctrl+E"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Export the selected pictures")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Ctrl+A"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Select all pictures")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Arrows, Page Up, Page Down, Home, End"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Move in the grid (Shift and Ctrl select)")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "M"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Move the selected pictures to a folder")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Shift+F10, Menu key"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Open the menu of the grid or the folders")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "F2 (in the folders)"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Rename the folder")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Ctrl+L"), QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Lock")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Ctrl+Q"), QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Exit")},
};
// Uses the same context string as kGridKeys; the context must match the one KeyTable passes to
// translate, otherwise no translation is found and the English text is shown.
const std::pair<const char*, const char*> kViewerKeys[] = {
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Right, Space, wheel down"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Next picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Left, Backspace, wheel up"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Previous picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Page Up, Page Down"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Previous and next picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Home, End"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "First and last picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Arrows (zoomed in)"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Move the picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "+, -, Ctrl+wheel"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Zoom in and out")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "0"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Fit the picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "F11"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Full screen")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "F5"), QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Slideshow")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Delete"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Delete the picture")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Ctrl+L"), QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Lock")},
    {QT_TRANSLATE_NOOP("qm::app::HelpWindows", "Escape"),
     QT_TRANSLATE_NOOP("qm::app::HelpWindows", "End the slideshow, leave full screen, close")},
};

// Takes the array by reference so that N, and with it the range-for, covers the whole table. For
// example, kViewerKeys gives one heading paragraph and twelve rows.
template <std::size_t N>
QString KeyTable(const QString& heading, const std::pair<const char*, const char*> (&keys)[N]) {
    QString html = QStringLiteral("<p><b>%1</b></p><table cellspacing=\"4\">").arg(heading.toHtmlEscaped());
    for (const auto& [key, action] : keys) {
        // Each cell is translated and then escaped, so a "+" or "&" in a key or a translation
        // stays plain text instead of becoming markup.
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QCoreApplication::translate("qm::app::HelpWindows", key).toHtmlEscaped(),
                         QCoreApplication::translate("qm::app::HelpWindows", action).toHtmlEscaped());
    }
    // Each call returns a complete paragraph and table, so two results can be joined directly, as
    // ShowKeyboardShortcuts does.
    return html + QStringLiteral("</table>");
}

// A window of text with a Close button, centred over parent's window.
QDialog* ShowTextWindow(QWidget* parent, const char* objectName, const QString& title, const QString& html) {
    auto* dialog = new QDialog(parent, SmallDialogFlags());
    // The dialog owns itself from here and is destroyed when closed, so the pointer returned to
    // the caller is invalid once the window closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setWindowTitle(title);
    dialog->setFont(AppFont());
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(html, dialog);
    text->setObjectName(QStringLiteral("helpText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    // The label turns no text into an external link it would open; the website in About is escaped
    // text anyway.
    text->setOpenExternalLinks(false);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close =
        MakeDialogButton(dialog, QCoreApplication::translate("qm::app::HelpWindows", "&Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    // As the default button, Close is the one Enter presses.
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog->adjustSize();
    // The size is measured once the label has wrapped and then fixed, so the window cannot be
    // resized smaller than its text.
    dialog->setFixedSize(dialog->sizeHint());
    // With a parent, the dialog is centred on the parent's outer rectangle, and the lambda ignores
    // the margins it is given. Without a parent, a default-constructed CentreTarget is used.
    const CentreTarget target = parent != nullptr
                                    ? CentreTarget([parent](const QMargins&) { return OuterRect(parent); })
                                    : CentreTarget();
    (new FramePlacer(*dialog, FramePlacer::Centred(*dialog, target)))->Place();
    // The dialog is placed before it is shown, so it appears already in position.
    dialog->show();
    return dialog;
}

}  // namespace

QDialog* ShowKeyboardShortcuts(QWidget* parent) {
    // Both tables go into one label, the main window's table first and then the viewer's.
    return ShowTextWindow(
        parent, "keyboardShortcutsDialog",
        QCoreApplication::translate("qm::app::HelpWindows", "Keyboard shortcuts"),
        KeyTable(QCoreApplication::translate("qm::app::HelpWindows", "Main window"), kGridKeys) +
            KeyTable(QCoreApplication::translate("qm::app::HelpWindows", "Image Viewer"), kViewerKeys));
}

QDialog* ShowAbout(QWidget* parent) {
    // The product name and version share the first, bold line; each version string is escaped
    // because they are inserted into HTML.
    const QString html =
        QStringLiteral("<p><b>%1</b> %2</p><p>%3</p><p>%4</p><p>%5</p>")
            .arg(QString::fromUtf8(qm::version::ProductName).toHtmlEscaped(),
                 QString::fromUtf8(qm::version::FileVersion).toHtmlEscaped(),
                 QCoreApplication::translate("qm::app::HelpWindows", "An encrypted vault for your pictures.")
                     .toHtmlEscaped(),
                 QString::fromUtf8(qm::version::LegalCopyright).toHtmlEscaped(),
                 QString::fromUtf8(qm::version::Website).toHtmlEscaped());
    // The title is not escaped because window titles are plain text.
    return ShowTextWindow(parent, "aboutDialog",
                          QCoreApplication::translate("qm::app::HelpWindows", "About %1")
                              .arg(QString::fromUtf8(qm::version::ProductName)),
                          html);
}

}  // namespace qm::app
