#include "platform/ScriptRun.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

bool RunScript(const std::filesystem::path &script, const std::vector<std::string> &arguments, std::string &error)
{
    QStringList list;
    for (const std::string &argument : arguments)
        list.append(DecodeText(argument)); // Windows-1252 texts of the base files arrive as UTF-8
    QProcess process;
    process.setProgram(QFile::decodeName(script.c_str()));
    process.setArguments(list);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        error = "cannot be started: " + process.errorString().toStdString();
        return false;
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        error = "crashed";
        return false;
    }
    if (process.exitCode() != 0) {
        error = "ended with exit status " + std::to_string(process.exitCode());
        return false;
    }
    return true;
}
