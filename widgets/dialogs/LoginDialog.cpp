/*
 * Builds the login box around a caller-supplied attempt function. Connect passes the trimmed user
 * name and the password as typed to m_attempt. An empty answer accepts the dialog; any other text
 * is shown in red under the fields and the password is cleared for another try.
 * installAsServerPrompt gives ServerLogin a callback that builds a fresh box for each request and
 * reports whether a login went through.
 */
#include "LoginDialog.h"

#include "ServerLogin.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvelan {

LoginDialog::LoginDialog(const QString &server, const QString &user, Attempt attempt, QWidget *parent)
    : QDialog(parent), m_attempt(std::move(attempt))
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Вход на сервер базы данных"));
    auto *layout = new QVBoxLayout(this);
    // The server goes on its own line under the label text and wraps when it is long.
    auto *where = new QLabel(QStringLiteral("Сервер базы данных:\n%1").arg(server), this);
    where->setWordWrap(true);
    layout->addWidget(where);
    auto *form = new QFormLayout;
    m_user = new QLineEdit(user, this);
    m_user->setObjectName(QStringLiteral("user"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    // The ampersands set the Alt mnemonics of the two fields.
    form->addRow(QStringLiteral("&Пользователь:"), m_user);
    form->addRow(QStringLiteral("П&ароль:"), m_password);
    layout->addLayout(form);
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("refusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: #b00000"));
    m_refusal->hide();
    layout->addWidget(m_refusal);
    auto *buttons = new QDialogButtonBox(this);
    m_connect = buttons->addButton(QStringLiteral("Подключиться"), QDialogButtonBox::AcceptRole);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_connect->setDefault(true);
    QPushButton *quit = buttons->addButton(QStringLiteral("Выйти"), QDialogButtonBox::RejectRole);
    quit->setObjectName(QStringLiteral("quit"));
    layout->addWidget(buttons);
    connect(m_connect, &QPushButton::clicked, this, &LoginDialog::tryConnect);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // Focus goes to the password when a user name is already known, so only what is missing has to
    // be typed.
    setMinimumWidth(420);
    (user.isEmpty() ? m_user : m_password)->setFocus();
}

LoginDialog::~LoginDialog()
{
    // The typed password is kept by the login holder only.
    m_password->clear();
}

void LoginDialog::tryConnect()
{
    // Only the user name is trimmed, since spaces can belong to a password.
    const QString refusal = m_attempt(m_user->text().trimmed(), m_password->text());
    if (refusal.isEmpty()) {
        // The password is cleared on both outcomes, so it never stays in the field after an
        // attempt.
        m_password->clear();
        accept();
        return;
    }
    m_refusal->setText(refusal);
    m_refusal->show();
    m_password->clear();
    m_password->setFocus();
}

void LoginDialog::installAsServerPrompt()
{
    ServerLogin::setPrompt([](const QString &uri, const QString &user) {
        // The uri is captured by value, so each attempt goes to the server that asked; the box
        // lives only for this one prompt call.
        LoginDialog box(uri, user, [uri](const QString &u, const QString &p) { return ServerLogin::tryLogin(uri, u, p); });
        // True only when a login succeeded; Quit or closing the box gives false.
        return box.exec() == QDialog::Accepted;
    });
}

}  // namespace orvelan
