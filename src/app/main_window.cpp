#include "main_window.h"

#include "error_box.h"
#include "pictures.h"
#include "prompts.h"
#include "thumbnail_grid.h"
#include "thumbnail_loader.h"
#include "version.h"
#include "window_look.h"

#include "vault/layout.h"
#include "vault/vault_session.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::app {
namespace {

// The smallest outer size the window may take.
constexpr QSize kMinimumOuterSize(750, 550);
// The client area the window was designed at.
constexpr QSize kDesignClientSize(734, 534);
constexpr int kDesignTreeWidth = 158;
constexpr int kStatusBarHeight = 19;

QAction* NamedAction(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* NamedSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

QMenu* NamedMenu(QWidget* parent, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

}  // namespace

TForm1::TForm1(std::string dataDir, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent),
      DataDir(std::move(dataDir)),
      prompts_(prompts),
      session_(std::make_unique<qm::VaultSession>(DataDir)),
      loader_(std::make_unique<ThumbnailLoader>()) {
    setObjectName(QStringLiteral("Form1"));
    setFont(AppFont());
    setWindowIcon(ProgramIcon());
    BuildComponents();
    BuildMenus();
    setMinimumSize(kMinimumOuterSize);
    resize(kDesignClientSize.width(), kDesignClientSize.height() + menuBar()->sizeHint().height());
}

TForm1::~TForm1() = default;

void TForm1::BuildComponents() {
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);

    tv = new QTreeWidget(Splitter1);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setColumnCount(1);
    tv->setHeaderHidden(true);
    tv->setIndentation(19);
    tv->setIconSize(QSize(16, 16));
    tv->setSelectionMode(QAbstractItemView::SingleSelection);
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv->setSortingEnabled(false);
    tv->setUniformRowHeights(true);
    tv->setAllColumnsShowFocus(true);
    // The folder menu opens from tvMouseDown only.
    tv->setContextMenuPolicy(Qt::PreventContextMenu);
    tv->setMinimumWidth(30);
    // The selection stays as visible when the tree loses the focus.
    QPalette treePalette = tv->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
    }
    tv->setPalette(treePalette);
    // Thumbnails dragged from the grid are dropped on the tree's nodes.
    tv->setAcceptDrops(true);
    tv->viewport()->setAcceptDrops(true);
    tv->viewport()->installEventFilter(this);

    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setMinimumWidth(30);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(0);

    iegrid = new ThumbnailGrid(Panel1);
    iegrid->setObjectName(QStringLiteral("iegrid"));
    panelLayout->addWidget(iegrid, 1);
    // Drags reach the grid's handler, which refuses them.
    iegrid->viewport()->setAcceptDrops(true);
    iegrid->viewport()->installEventFilter(this);

    StatusBar1 = new QStatusBar(Panel1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    statusPanel_ = new QLabel(StatusBar1);
    statusPanel_->setObjectName(QStringLiteral("StatusBar1Panel"));
    StatusBar1->addWidget(statusPanel_, 1);
    panelLayout->addWidget(StatusBar1);

    // The tree keeps its width when the window is resized; the grid takes the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kDesignTreeWidth, kDesignClientSize.width() - kDesignTreeWidth - 3});

    connect(tv, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { Guarded([&] { tvClick(item); }); });
    // Splitter1Moved.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Guarded([&] { FormResize(); }); });
    connect(iegrid, &ThumbnailGrid::ClientWidthChanged, this, [this] { Guarded([&] { FormResize(); }); });
    connect(iegrid, &ThumbnailGrid::Clicked, this, [this] { Guarded([&] { iegridClick(); }); });
    connect(iegrid, &ThumbnailGrid::DoubleClicked, this, [this] { Guarded([&] { iegridDblClick(); }); });
    connect(iegrid, &ThumbnailGrid::MousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
                Guarded([&] { iegridMouseDown(button, modifiers, pos); });
            });
    connect(iegrid, &ThumbnailGrid::MouseMoved, this,
            [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
                Guarded([&] { iegridMouseMove(buttons, modifiers, pos); });
            });
    connect(iegrid, &ThumbnailGrid::DragStarted, this, [this] { Guarded([&] { StartPictureDrag(); }); });
    // The thumbnails in view are read first.
    connect(iegrid, &ThumbnailGrid::ViewChanged, this,
            [this] { loader_->SetFocus(iegrid->VisibleRange().first); });
    connect(loader_.get(), &ThumbnailLoader::Loaded, this, &TForm1::ThumbnailLoaded);
    connect(loader_.get(), &ThumbnailLoader::Finished, this,
            [this](quint64 generation, const QString& error) {
                Guarded([&] { ListingFinished(generation, error); });
            });
}

void TForm1::BuildMenus() {
    auto handle = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };

    Exit1 = NamedMenu(this, "Exit1", QStringLiteral("File"));
    Exit2 = NamedAction(Exit1, "Exit2", QStringLiteral("Exit"));
    handle(Exit2, &TForm1::Exit1Click);
    menuBar()->addMenu(Exit1);

    Images1 = NamedMenu(this, "Images1", QStringLiteral("Images"));
    ImportImages1 = NamedAction(Images1, "ImportImages1", QStringLiteral("Import multiple images"));
    ImportFolderwithImages1 =
        NamedAction(Images1, "ImportFolderwithImages1", QStringLiteral("Import folder with images"));
    N1 = NamedSeparator(Images1, "N1");
    Deleteselectedimages2 =
        NamedAction(Images1, "Deleteselectedimages2", QStringLiteral("Delete selected images"));
    Exportselectedimages1 =
        NamedAction(Images1, "Exportselectedimages1", QStringLiteral("Export selected images"));
    menuBar()->addMenu(Images1);

    thumbsize1 = NamedMenu(this, "thumbsize1", QStringLiteral("Thumbsize"));
    n50 = NamedAction(thumbsize1, "n50", QStringLiteral("50x50"));
    n100 = NamedAction(thumbsize1, "n100", QStringLiteral("100x100 (default)"));
    n160 = NamedAction(thumbsize1, "n160", QStringLiteral("150x150"));
    n200 = NamedAction(thumbsize1, "n200", QStringLiteral("200x200"));
    int tag = 0;
    for (QAction* item : {n50, n100, n160, n200}) {
        item->setCheckable(true);
        item->setData(tag++);
        connect(item, &QAction::triggered, this, [this, item] { Guarded([&] { SetThumbSize(item); }); });
    }
    menuBar()->addMenu(thumbsize1);

    nodepopup = NamedMenu(this, "nodepopup", QString());
    Importmultipleimages1 =
        NamedAction(nodepopup, "Importmultipleimages1", QStringLiteral("Import multiple images"));
    Importfolderwithimages2 =
        NamedAction(nodepopup, "Importfolderwithimages2", QStringLiteral("Import folder with images"));
    N2 = NamedSeparator(nodepopup, "N2");
    InsertFolder1 = NamedAction(nodepopup, "InsertFolder1", QStringLiteral("Insert Folder"));
    RenameFolder1 = NamedAction(nodepopup, "RenameFolder1", QStringLiteral("Rename Folder"));
    DeleteFolder1 = NamedAction(nodepopup, "DeleteFolder1", QStringLiteral("Delete Folder"));
    N3 = NamedSeparator(nodepopup, "N3");
    Closethismenu1 = NamedAction(nodepopup, "Closethismenu1", QStringLiteral("Close this menu"));

    gridpopup = NamedMenu(this, "gridpopup", QString());
    DeleteSelectedImages1 =
        NamedAction(gridpopup, "DeleteSelectedImages1", QStringLiteral("Delete Selected Images"));
    Exportselectedimages2 =
        NamedAction(gridpopup, "Exportselectedimages2", QStringLiteral("Export selected images"));
    N4 = NamedSeparator(gridpopup, "N4");
    Closethismenu2 = NamedAction(gridpopup, "Closethismenu2", QStringLiteral("Close this menu"));

    handle(ImportImages1, &TForm1::ImportImagesClick);
    handle(Importmultipleimages1, &TForm1::ImportImagesClick);
    handle(ImportFolderwithImages1, &TForm1::ImportFolderClick);
    handle(Importfolderwithimages2, &TForm1::ImportFolderClick);
    handle(Deleteselectedimages2, &TForm1::DeleteSelectedImagesClick);
    handle(DeleteSelectedImages1, &TForm1::DeleteSelectedImagesClick);
    handle(Exportselectedimages1, &TForm1::ExportSelectedClick);
    handle(Exportselectedimages2, &TForm1::ExportSelectedClick);
    handle(InsertFolder1, &TForm1::InsertFolderClick);
    handle(RenameFolder1, &TForm1::RenameFolderClick);
    handle(DeleteFolder1, &TForm1::DeleteFolder);
    // "Close this menu" has no handler: choosing it only closes the menu.
}

void TForm1::Guarded(const std::function<void()>& handler) {
    RunReportingErrors(prompts_, this, handler);
}

void TForm1::FormCreate() {
    Guarded([this] {
        CenterInWorkArea(true, true);
        SetWindowTitleFromVersion();
        qm::PrepareDataDir(DataDir);
        n100->setChecked(true);
        // The window writes to the vault for its whole run: it holds the
        // lock, and finishes first what a cut-off run left.
        try {
            session_->Open(qm::Vault::Access::Write);
        } catch (const qm::VaultBusyError&) {
            terminationRequested_ = true;
            throw;
        }
        ReadIni();
        UpdatePassword();
        // The program is ending: nothing will be shown, so nothing is listed
        // under an empty key.
        if (terminationRequested_) return;
        FillFolders();
        FormResize();
        UpdateGui();
    });
}

void TForm1::CenterInWorkArea(bool across, bool down) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect work = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    // A work area smaller than the window puts it at the screen's edge, 0.
    const int left = work.width() < outer.width() ? 0 : work.x() + (work.width() - outer.width()) / 2;
    const int top = work.height() < outer.height() ? 0 : work.y() + (work.height() - outer.height()) / 2;
    move(across ? left : frameGeometry().x(), down ? top : frameGeometry().y());
}

void TForm1::SetWindowTitleFromVersion() {
    setWindowTitle(
        QStringLiteral("%1 V%2, %3 - %4")
            .arg(QString::fromUtf8(qm::version::ProductName), QString::fromUtf8(qm::version::FileVersion),
                 QString::fromUtf8(qm::version::LegalCopyright), QString::fromUtf8(qm::version::Website)));
}

void TForm1::FormResize() {
    const int gap = iegrid->HorizBorder();
    // C++ division truncates toward zero, as the column count wants.
    iegrid->SetGridWidth((iegrid->ClientWidth() - gap) / (iegrid->ThumbWidth() + gap));
}

void TForm1::UpdateGui() {
    const bool anySelected = iegrid->SelectedCount() > 0;
    Exportselectedimages1->setEnabled(anySelected);
    DeleteSelectedImages1->setEnabled(anySelected);
    Deleteselectedimages2->setEnabled(anySelected);
    statusPanel_->setText(QStringLiteral("Images: ") + QString::number(iegrid->Count()));
}

QString TForm1::StatusText() const {
    return statusPanel_->text();
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The window stays open unless the close query lets it go.
    event->ignore();
    Guarded([&] {
        bool canClose = true;
        FormCloseQuery(canClose);
        if (canClose) event->accept();
    });
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitToFrame();
    Guarded([this] { FormResize(); });
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FitToFrame();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitToFrame();
}

void TForm1::SetOuterSize(int width, int height) {
    if (width != -1) requestedOuter_.setWidth(width);
    if (height != -1) requestedOuter_.setHeight(height);
    resize(width != -1 ? width - frameMargins_.width() : this->width(),
           height != -1 ? height - frameMargins_.height() : this->height());
}

// Sizes are outer sizes, frame included, but the frame is known only once
// the window manager has framed the window: then the minimum, and the size
// the window starts at (stored or designed), are fitted to it.
void TForm1::FitToFrame() {
    if (!isVisible()) return;
    const QSize margins = frameGeometry().size() - size();
    if (margins == frameMargins_ || margins.width() < 0 || margins.height() < 0) return;
    frameMargins_ = margins;
    setMinimumSize((kMinimumOuterSize - margins).expandedTo(QSize(0, 0)));
    if (startSizeFitted_) return;
    startSizeFitted_ = true;
    const int width =
        requestedOuter_.width() != -1 ? requestedOuter_.width() - margins.width() : kDesignClientSize.width();
    const int height = requestedOuter_.height() != -1 ? requestedOuter_.height() - margins.height()
                                                      : kDesignClientSize.height() + menuBar()->height();
    resize(width, height);
    // Centred again where no stored edge applies, now that the outer size is known.
    if (!storedLeft_ || !storedTop_) CenterInWorkArea(!storedLeft_, !storedTop_);
}

void TForm1::SetSplitterPosition(int treeWidth) {
    // Lay the window out at its present size first, so that the splitter
    // divides the width the window really has.
    if (layout() != nullptr) layout()->activate();
    const int total = Splitter1->width() - Splitter1->handleWidth();
    treeWidth = std::clamp(treeWidth, 0, std::max(0, total));
    Splitter1->setSizes({treeWidth, total - treeWidth});
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tv->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            Guarded([&] { tvMouseDown(mouse->button(), mouse->modifiers(), mouse->position().toPoint()); });
            return true;
        }
    }
    const bool overTree = watched == tv->viewport();
    const bool overGrid = iegrid != nullptr && watched == iegrid->viewport();
    if ((overTree || overGrid) && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        bool accept = false;
        const QPoint pos = drag->position().toPoint();
        Guarded([&] {
            overTree ? tvDragOver(drag->source(), pos, accept) : iegridDragOver(drag->source(), pos, accept);
        });
        if (accept) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    if (overTree && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QObject* source = drop->source();
        const QPoint pos = drop->position().toPoint();
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        // Moved once the drag has ended, outside the drag's own event loop.
        QMetaObject::invokeMethod(
            this, [this, source, pos] { Guarded([&] { tvDragDrop(source, pos); }); }, Qt::QueuedConnection);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace qm::app
