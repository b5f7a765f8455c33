/*
 * Holds one Item per listed picture in a vector, in listing order, and the decoded thumbnails in a
 * map keyed by row. Only rows that have a picture have an entry in that map. Append and SetDetails
 * fill in the texts, and SetPicture, KeepOnly and DropFitted manage the images, passing every
 * image they drop to WipeImage. data, ToolTipText and Description build the texts shown for a row
 * from its Item and its held picture, through Details.
 */
#include "picture_list_model.h"

#include "wipe_image.h"

#include <QLocale>

#include <algorithm>
#include <cstdlib>

namespace qm::app {

QString UprightSizeText(const QString& storedSize, const QSize& upright) {
    const QStringList parts = storedSize.split(QLatin1Char('x'));
    if (parts.size() != 2 || upright.isEmpty()) return storedSize;
    bool widthOk = false;
    bool heightOk = false;
    const qulonglong width = parts[0].toULongLong(&widthOk);
    const qulonglong height = parts[1].toULongLong(&heightOk);
    // A size without exactly one "x", with a part that is not a number, or a square one such as
    // "500x500" has no orientation to compare, so the stored text comes back unchanged.
    if (!widthOk || !heightOk || width == height) return storedSize;
    // A thumbnail a few pixels off square says nothing about the turn.
    const bool storedWide = width > height;
    // With stored "640x480" and a 120x119 thumbnail, the two sides differ by 1, so "640x480" is
    // returned; with a 90x120 thumbnail, storedWide is true and shownWide false, so the result is
    // "480x640".
    if (std::abs(upright.width() - upright.height()) <= 1) return storedSize;
    const bool shownWide = upright.width() > upright.height();
    return storedWide == shownWide ? storedSize : parts[1] + QLatin1Char('x') + parts[0];
}

PictureListModel::PictureListModel(QObject* parent) : QAbstractListModel(parent) {}

PictureListModel::~PictureListModel() {
    // Every held picture is wiped before the map frees it.
    for (auto& [row, held] : held_) Wipe(held);
}

void PictureListModel::Wipe(Held& held) {
    WipeImage(held.picture);
    WipeImage(held.fitted);
}

int PictureListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : Count();
}

QVariant PictureListModel::data(const QModelIndex& index, int role) const {
    // Checks against Count so that a stale index from before a Clear returns an empty value.
    if (!index.isValid() || index.row() >= Count()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return items_[std::size_t(row)].topText;
        case Qt::ToolTipRole: return ToolTipText(row);
        case Qt::AccessibleDescriptionRole: return Description(row);
        default: return {};
    }
}

Qt::ItemFlags PictureListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void PictureListModel::Append(std::vector<Item>&& items) {
    if (items.empty()) return;
    // New rows follow the existing ones: with 40 rows and 10 new items, rows 40 to 49 are
    // announced. The empty check above keeps last from falling below first.
    beginInsertRows(QModelIndex(), Count(), Count() + int(items.size()) - 1);
    if (items_.empty()) {
        // Tens of thousands of fresh items cost the GUI thread nothing.
        items_ = std::move(items);
    } else {
        items_.insert(items_.end(), std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
    }
    endInsertRows();
}

void PictureListModel::SetDetails(int row, Item item) {
    if (row < 0 || row >= Count()) return;
    items_[std::size_t(row)] = std::move(item);
    const QModelIndex changed = index(row);
    // Announces every role of the row, since name, size and tag may all have changed.
    emit dataChanged(changed, changed);
}

void PictureListModel::Clear() {
    beginResetModel();
    // Wipes the images before the reset, so that views see no rows that still have pictures.
    for (auto& [row, held] : held_) Wipe(held);
    held_.clear();
    items_.clear();
    endResetModel();
}

void PictureListModel::SetPicture(int row, const QImage& picture, const QImage& fitted) {
    if (row < 0 || row >= Count()) return;
    if (const auto old = held_.find(row); old != held_.end()) {
        // The old pair is wiped and removed before any replacement, so a null picture leaves the
        // row without an entry and HasPicture false.
        Wipe(old->second);
        held_.erase(old);
    }
    if (!picture.isNull()) held_[row] = Held{picture, fitted};
    const QModelIndex changed = index(row);
    // Only the decoration changed, so views need not reread the texts.
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

QImage PictureListModel::Picture(int row) const {
    const auto held = held_.find(row);
    return held != held_.end() ? held->second.picture : QImage();
}

PictureListModel::Held* PictureListModel::HeldAt(int row) {
    const auto held = held_.find(row);
    return held != held_.end() ? &held->second : nullptr;
}

void PictureListModel::KeepOnly(int first, int last) {
    for (auto held = held_.begin(); held != held_.end();) {
        // With first 10 and last 30, rows 10 through 30 keep their pictures and every other row's
        // pair is wiped.
        if (held->first < first || held->first > last) {
            Wipe(held->second);
            held = held_.erase(held);
        } else {
            ++held;
        }
    }
}

void PictureListModel::DropFitted() {
    // Only the fitted copy is wiped; the decoded picture stays, and so does the entry, so
    // HasPicture still holds.
    for (auto& [row, held] : held_) WipeImage(held.fitted);
}

QStringList PictureListModel::Details(int row) const {
    const Item& item = items_.at(std::size_t(row));
    QStringList details;
    if (!item.bottomText.isEmpty()) {
        // The thumbnail shows the picture upright; the header has it as stored.
        const auto held = held_.find(row);
        details << (held != held_.end() ? UprightSizeText(item.bottomText, held->second.picture.size())
                                        : item.bottomText);
    }
    // Powers of 1000 and a point, whatever the system's language: "1.2 MB".
    if (item.byteSize >= 0)
        details << QLocale::c().formattedDataSize(item.byteSize, 1, QLocale::DataSizeSIFormat);
    return details;
}

QString PictureListModel::ToolTipText(int row) const {
    const Item& item = items_.at(std::size_t(row));
    if (item.topText.isEmpty() && item.byteSize < 0) return {};
    const QStringList details = Details(row);
    // With no details the tip is the name alone, without the dash.
    if (details.isEmpty()) return item.topText;
    return item.topText + QStringLiteral(" \u2014 ") + details.join(QStringLiteral(", "));
}

QString PictureListModel::Description(int row) const {
    QStringList parts = Details(row);
    // Rows count from 0, so row 2 of 40 reads "3 of 40".
    parts << tr("%1 of %2").arg(row + 1).arg(Count());
    return parts.join(QStringLiteral(", "));
}

}  // namespace qm::app
