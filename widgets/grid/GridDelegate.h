#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace orvelan {

class DatasetModel;

// The in-place editors of a data-bound grid: text limited to the field's size, a date with a
// drop-down calendar, a pick-list combo that also takes typed text, and a lookup combo that
// takes only dictionary entries. A value the field refuses is reported and changes nothing; the
// editor that holds it is marked refused until it takes a value or is abandoned.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DatasetModel *model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Whether the editor's last value was refused; the view keeps such an editor open.
    bool isRefused(const QWidget *editor) const { return editor && m_refused == editor; }
    void clearRefusal() { m_refused.clear(); }
    // The view is back at the refused editor: the same value offered again is reported again.
    // Until then it is refused quietly (one click that takes the focus commits twice).
    void refusalShown() { m_quiet = false; }
    // The cell of the refused editor.
    QModelIndex refusedIndex() const { return m_refused ? QModelIndex(m_refusedIndex) : QModelIndex(); }

    // Rows shown at once by a pick list's drop-down.
    static constexpr int kPickListRows = 8;

private:
    DatasetModel *m_model;
    mutable bool m_committing = false;
    mutable QPointer<QWidget> m_refused;
    mutable QPersistentModelIndex m_refusedIndex;
    mutable QVariant m_refusedValue;
    mutable bool m_quiet = false;
};

}  // namespace orvelan
