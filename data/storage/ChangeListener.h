#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
class QThread;
class QTimer;

namespace orvelan {

class ServerConnection;

// Tells the program when another workstation wrote to a table of a server's database. Every
// table's statement trigger sends `NOTIFY orvelan_changes, '<table>'` (ServerSchema); this
// listener keeps a connection of its own on LISTEN and reads it from the event loop, so open
// views re-read their rows without polling. What this program's own connection (`own`) wrote is
// not reported: the dataset that wrote already shows it.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "orvelan_changes";

    // Throws EngineError when the listening connection cannot be made.
    ChangeListener(const QString &uri, const ServerConnection *own, QObject *parent = nullptr);
    ~ChangeListener() override;

    bool isListening() const { return m_notifier != nullptr; }

signals:
    // Another connection changed rows of this stored table (its name as stored).
    void tableChanged(const QString &table);
    // The listening connection was lost and is made again: whatever changed meanwhile was not
    // reported, so every view should read its rows once.
    void reconnected();

private:
    void readInput();
    void listen();
    void retry();

    void connected(std::unique_ptr<ServerConnection> connection);

    QString m_uri;
    std::unique_ptr<ServerConnection> m_connection;
    const ServerConnection *m_own;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry = nullptr;
    QThread *m_attempt = nullptr;  // a connection being made, off the event loop's thread
};

}  // namespace orvelan
