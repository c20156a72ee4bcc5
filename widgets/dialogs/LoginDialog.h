#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvelan {

// The small box asking for a server login when the server wants a password none of libpq's own
// ways (~/.pgpass, PGPASSWORD, a service file) gave: a user name, a hidden password, Connect and
// Quit. Connect tries the login; a refusal is shown in the box, which stays for another try.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Tries a login: an empty text when accepted, else the refusal in plain words.
    using Attempt = std::function<QString(const QString &user, const QString &password)>;

    LoginDialog(const QString &server, const QString &user, Attempt attempt, QWidget *parent = nullptr);
    ~LoginDialog() override;

    // Makes this box the prompt of every server connection of the program that needs a password.
    static void installAsServerPrompt();

private:
    void tryConnect();

    Attempt m_attempt;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_refusal;
    QPushButton *m_connect;
};

}  // namespace orvelan
