#pragma once

// The database tool run as a user runs it, with alias settings and a data folder of its own in a
// temporary directory. Tests that run it define ORVELAN_DB_TOOL as the tool's path.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace orvelan {

struct ToolRun {
    int code;  // -1 when the tool did not end by itself
    QString out;
    QString err;
};

class ToolProcess {
public:
    explicit ToolProcess(const QString &program) : m_program(program)
    {
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_DATA_HOME", dir.path() + "/data");
    }
    ToolRun operator()(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(m_program, args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Where the default alias puts the database.
    QString dataFolder() const { return dir.path() + "/data/Orvelan"; }
    QString database() const { return dataFolder() + "/Orvelan.sqlite"; }
    QString backups() const { return dataFolder() + "/backups"; }

    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

private:
    QString m_program;
};

}  // namespace orvelan
