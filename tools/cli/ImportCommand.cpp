// skylore-cli import: flights from a delimited text file, as "&Import" of
// the import window imports them, with the choices of a setup file or a
// built-in preset. Every editor the import would open is answered Cancel.
#include "ImportCommand.h"

#include "CliArgs.h"
#include "LogSession.h"

#include "FlightImport.h"
#include "ImportSetup.h"
#include "Prompt.h"
#include "TimeCalc.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <iostream>
#include <ostream>

namespace skylore::cli {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
}

// Ctrl-C while the command runs acts as "&Cancel Import".
class TInterruptGuard {
public:
    TInterruptGuard() {
        gInterrupted = 0;
        previous_ = std::signal(SIGINT, OnInterrupt);
    }
    ~TInterruptGuard() { std::signal(SIGINT, previous_); }
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
    void (*previous_)(int) = SIG_DFL;
};

// The import's side of the prompt: warnings about declined editors are
// already in the problem texts; an error ends the run.
class TImportPrompt : public Prompt {
public:
    void ShowMessage(MessageKind kind, const QString& text) override {
        if (kind == MessageKind::Error)
            LastError = text;
    }
    bool AskYesNo(const QString&) override { return false; }
    std::optional<QString> AskText(const QString&, const QString&, const QString&, bool) override {
        return std::nullopt;
    }
    void ReportProgress(qint64, qint64, const QString&) override {}
    bool CancelRequested() override { return gInterrupted != 0; }
    QString LastError;
};

std::string Local(const QString& text) {
    return text.toUtf8().toStdString();
}

// A problem text on one line.
std::string OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return Local(text);
}

} // namespace

int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // From here on Ctrl-C asks the run to stop (one given before the run
    // starts stops it after its first line).
    TInterruptGuard guard;
    const CliArgs parsed(args, {"setup", "preset", "skipped", "locations", "password-file"});
    if (parsed.Positional().size() != 2)
        throw UsageError("expected two arguments: the flight log and the file to import");
    if (parsed.Has("setup") == parsed.Has("preset"))
        throw UsageError("give either --setup SETUP.json or --preset NAME");
    const std::string logArg = parsed.Positional()[0];
    const QString filePath = QFile::decodeName(parsed.Positional()[1].c_str());

    // The setup, checked before anything is opened.
    QString source;
    QByteArray json;
    if (const auto preset = parsed.Get("preset")) {
        source = QString::fromUtf8(preset->c_str());
        json = ImportPresetJson(source);
        if (json.isEmpty())
            throw UsageError("unknown preset \"" + *preset + "\" (there are " +
                             Local(ImportPresetNames().join(QStringLiteral(", "))) + ")");
    } else {
        const std::string setupArg = *parsed.Get("setup");
        source = QString::fromUtf8(setupArg.c_str());
        QFile f(QFile::decodeName(setupArg.c_str()));
        if (!f.open(QIODevice::ReadOnly))
            throw UsageError("the setup file " + setupArg + " cannot be read");
        json = f.readAll();
    }
    QStringList problems, notes;
    const auto setup = ParseImportSetup(json, source, problems);
    auto refuse = [&](const QStringList& lines) {
        for (const QString& p : lines)
            err << Local(p) << "\n";
        return 2;
    };
    if (!setup)
        return refuse(problems);

    // The file and its header.
    TImportFile file;
    switch (file.Load(filePath, setup->Encoding, setup->Delimiter, setup->HeaderAfter)) {
    case TImportFile::TLoadResult::Ok:
        break;
    case TImportFile::TLoadResult::CannotOpen:
        throw std::runtime_error(Local(QString::fromUtf8(importmsg::ErrorOpeningFile) + filePath));
    case TImportFile::TLoadResult::NoFlights:
        throw std::runtime_error(Local(QString::fromUtf8(importmsg::NoFlights)));
    case TImportFile::TLoadResult::NoHeaderMarker:
        throw std::runtime_error(Local(QStringLiteral("no line of %1 starts with \"%2\" (headerAfter)")
                                           .arg(filePath, *setup->HeaderAfter)));
    }
    if (!setup->Headers.isEmpty() && setup->Headers != file.Headers)
        notes.append(source + QStringLiteral(": the setup was saved from a file with other header texts"));
    const auto options = ResolveImportSetup(*setup, file.Headers, source, problems, notes);
    if (!options)
        return refuse(problems);
    for (const QString& n : notes)
        err << "note: " << OneLine(n) << "\n";
    QStringList checks;
    for (const TImportCheck& c : ValidateAssignments(*options))
        checks.append(c.Text);
    if (!checks.isEmpty())
        return refuse(checks);

    // The run.
    TLogSession log(logArg, parsed.Get("locations"), parsed.Get("password-file"));
    TTimeCalc calc;
    TImportPrompt prompt;
    TCancellingImportEditors editors;
    TImportResult result;
    {
        TFlightImport import(log.Dm(), calc, log.Settings(), prompt, editors);
        result = import.Run(file, *options);
    }
    if (result.Failed)
        throw std::runtime_error(OneLine(prompt.LastError.isEmpty() ? result.Error : prompt.LastError));
    for (const TSkippedLine& s : result.Skipped)
        out << "line " << s.FileLine << ": " << OneLine(s.Problem) << "\n";
    out << "imported " << result.Imported << ", skipped " << result.Skipped.size()
        << (result.Cancelled ? ", cancelled" : "") << "\n";
    out.flush();
    if (const auto skipped = parsed.Get("skipped"); skipped && !result.Skipped.empty()) {
        QString error;
        if (!SaveSkippedLines(file, result, QFile::decodeName(skipped->c_str()), &error))
            throw std::runtime_error("the skipped lines cannot be written to " + *skipped + ": " + Local(error));
    }
    return 0;
}

} // namespace skylore::cli
