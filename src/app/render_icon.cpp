// Writes the program icon as a PNG of the given size, for the icon theme of
// the installed program: render_icon OUTPUT.png [SIZE]. Drawn by the same
// code as the window icon, so the two never differ.
#include "icons.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_icon OUTPUT.png [SIZE]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int size = argc > 2 ? std::atoi(argv[2]) : 256;
    const QPixmap pixmap = qm::app::ProgramIcon().pixmap(size, size);
    if (pixmap.width() != size || !pixmap.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
