#include "help_windows.h"

#include "dialog_button.h"
#include "icons.h"
#include "version.h"
#include "window_geometry.h"
#include "window_look.h"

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
    {"Ctrl+I", "Import multiple images"},
    {"Return", "View the current picture"},
    {"Delete", "Delete the selected pictures"},
    {"Ctrl+E", "Export the selected pictures"},
    {"Ctrl+A", "Select all pictures"},
    {"Arrows, Page Up, Page Down, Home, End", "Move in the grid (Shift and Ctrl select)"},
    {"F2 (in the folders)", "Rename the folder"},
    {"Ctrl+L", "Lock"},
    {"Ctrl+Q", "Exit"},
};
const std::pair<const char*, const char*> kViewerKeys[] = {
    {"Right, Space, wheel down", "Next picture"},
    {"Left, Backspace, wheel up", "Previous picture"},
    {"Home, End", "First and last picture"},
    {"+, -, Ctrl+wheel", "Zoom in and out"},
    {"0", "Fit the picture"},
    {"F11", "Full screen"},
    {"F5", "Slideshow"},
    {"Delete", "Delete the picture"},
    {"Ctrl+L", "Lock"},
    {"Escape", "End the slideshow, leave full screen, close"},
};

template <std::size_t N>
QString KeyTable(const QString& heading, const std::pair<const char*, const char*> (&keys)[N]) {
    QString html = QStringLiteral("<p><b>%1</b></p><table cellspacing=\"4\">").arg(heading.toHtmlEscaped());
    for (const auto& [key, action] : keys) {
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf8(key).toHtmlEscaped(), QString::fromUtf8(action).toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}

// A window of text with a Close button, centred over parent's window.
QDialog* ShowTextWindow(QWidget* parent, const char* objectName, const QString& title, const QString& html) {
    auto* dialog = new QDialog(parent, SmallDialogFlags());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setWindowTitle(title);
    dialog->setFont(AppFont());
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(html, dialog);
    text->setObjectName(QStringLiteral("helpText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setOpenExternalLinks(false);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = MakeDialogButton(dialog, QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog->adjustSize();
    dialog->setFixedSize(dialog->sizeHint());
    const CentreTarget target = parent != nullptr
                                    ? CentreTarget([parent](const QMargins&) { return OuterRect(parent); })
                                    : CentreTarget();
    (new FramePlacer(*dialog, FramePlacer::Centred(*dialog, target)))->Place();
    dialog->show();
    return dialog;
}

}  // namespace

QDialog* ShowKeyboardShortcuts(QWidget* parent) {
    return ShowTextWindow(parent, "keyboardShortcutsDialog", QStringLiteral("Keyboard shortcuts"),
                          KeyTable(QStringLiteral("Main window"), kGridKeys) +
                              KeyTable(QStringLiteral("Image Viewer"), kViewerKeys));
}

QDialog* ShowAbout(QWidget* parent) {
    const QString html =
        QStringLiteral("<p><b>%1</b> %2</p><p>An encrypted vault for your pictures.</p><p>%3</p><p>%4</p>")
            .arg(QString::fromUtf8(qm::version::ProductName).toHtmlEscaped(),
                 QString::fromUtf8(qm::version::FileVersion).toHtmlEscaped(),
                 QString::fromUtf8(qm::version::LegalCopyright).toHtmlEscaped(),
                 QString::fromUtf8(qm::version::Website).toHtmlEscaped());
    return ShowTextWindow(parent, "aboutDialog",
                          QStringLiteral("About %1").arg(QString::fromUtf8(qm::version::ProductName)), html);
}

}  // namespace qm::app
