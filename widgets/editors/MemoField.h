#pragma once

#include <QPlainTextEdit>
#include <QPointer>

namespace orvelan {

class DataSource;

// A multi-line text box bound to one memo field of a data source's dataset. It shows the field
// of the current record; typing puts the record into editing, or starts a new record when
// there is none, and every change goes into the record buffer at once, so a post by any means
// (the navigator, moving to another record, moving the master) stores the text whole.
// While the dataset's master has no row there is nothing to file a text under, and the box
// takes no typing.
class MemoField : public QPlainTextEdit {
    Q_OBJECT
public:
    MemoField(const QString &objectName, DataSource *source, const QString &field, QWidget *parent = nullptr);
    ~MemoField() override;

    const QString &field() const { return m_field; }

protected:
    // Esc takes back what was typed since the note was last stored, and closes nothing.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void reload();
    void onTextChanged();

    QPointer<DataSource> m_source;  // the window may release its data sources first
    QString m_field;
    bool m_loading = false;
    bool m_writing = false;
};

}  // namespace orvelan
