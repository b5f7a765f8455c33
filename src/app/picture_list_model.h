#pragma once

#include "vault/record.h"

#include <QAbstractListModel>
#include <QImage>
#include <QString>

#include <unordered_map>
#include <vector>

namespace qm::app {

// The pictures of the folder on screen, one row each, in the listing's
// order: the texts, tag and file size its header gave (empty until read),
// and the decoded thumbnails of the rows the view keeps. Pictures are kept
// only while KeepOnly's range holds their row; those dropped are wiped.
// A row's name for a screen reader is its file name, its description the
// picture's size, the file's size and its place in the folder.
class PictureListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Item {
        QString topText;     // the file name
        QString bottomText;  // "W" "x" "H" as stored
        qm::ItemTag tag;
        qint64 byteSize = -1;  // the imported file's bytes; -1 unknown
    };
    // A decoded picture and the same fitted to the cell at the present size.
    struct Held {
        QImage picture;
        QImage fitted;
    };

    explicit PictureListModel(QObject* parent = nullptr);
    ~PictureListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(items_.size()); }
    const Item& At(int row) const { return items_.at(row); }
    void Append(std::vector<Item>&& items);
    // Ignored out of range.
    void SetDetails(int row, Item item);
    void Clear();

    // Sets (or replaces, or with a null picture drops) a row's picture.
    void SetPicture(int row, const QImage& picture, const QImage& fitted);
    bool HasPicture(int row) const { return held_.contains(row); }
    QImage Picture(int row) const;
    // The held pictures of row; null when it has none.
    Held* HeldAt(int row);
    int PicturesHeld() const { return static_cast<int>(held_.size()); }
    // Drops the pictures of the rows outside [first, last].
    void KeepOnly(int first, int last);
    // Drops every fitted picture (the cells changed size).
    void DropFitted();

    // "cat.png — 640x480, 1.2 MB"; empty while the texts are not known.
    QString ToolTipText(int row) const;
    // "640x480, 1.2 MB, 3 of 40".
    QString Description(int row) const;

private:
    // The picture's size upright (as its thumbnail shows it) and the file's.
    QStringList Details(int row) const;
    static void Wipe(Held& held);

    std::vector<Item> items_;
    std::unordered_map<int, Held> held_;
};

// The "W" "x" "H" text of a picture's stored size, turned when its upright
// picture (the thumbnail) lies the other way.
QString UprightSizeText(const QString& storedSize, const QSize& upright);

}  // namespace qm::app
