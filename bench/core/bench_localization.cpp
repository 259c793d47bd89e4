// tr() runs for every text shown: compare it with a bare hash lookup and with
// Qt's own catalogue lookup over the same number of texts.
#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <chrono>

namespace L = studio::Localization;

namespace {

constexpr int kMessages = 5000;

// Serves both as catalogue key and as requested text, so the fixture and requests() must keep
// using this one function for exact hits to occur.
QString source(int i)
{
    return QStringLiteral("Сообщение номер %1 о состоянии робота").arg(i);
}

// Keys as the studio asks for them: mostly exact hits, some with outer
// white space or doubled blanks, some without translation.
QStringList requests()
{
    QStringList list;
    for (int i = 0; i < kMessages; ++i) {
        // Of every ten requests, seven are exact, one has outer white space, one a doubled blank
        // and one no translation: 3,500, 500, 500 and 500 out of 5,000.
        switch (i % 10) {
        case 7: list << QStringLiteral(" ") + source(i) + QStringLiteral("\n"); break;
        case 8: list << source(i).replace(QStringLiteral(" о "), QStringLiteral("  о ")); break;
        case 9: list << QStringLiteral("Нет перевода %1").arg(i); break;
        default: list << source(i);
        }
    }
    return list;
}

// Writes an English catalogue to a temporary directory and keeps the same pairs in `hash`, so both
// lookups work on equal data. The constructor then points the studio at that directory.
struct Fixture
{
    QTemporaryDir dir;
    QHash<QString, QString> hash;

    Fixture()
    {
        QJsonObject messages;
        for (int i = 0; i < kMessages; ++i) {
            messages.insert(source(i), QStringLiteral("Message number %1 about the robot").arg(i));
            hash.insert(source(i), QStringLiteral("Message number %1 about the robot").arg(i));
        }
        // QFile::open does not create missing directories, so the path has to exist first.
        QDir(dir.path()).mkpath(QStringLiteral("resources/i18n"));
        QFile file(dir.filePath(QStringLiteral("resources/i18n/en.json")));
        file.open(QIODevice::WriteOnly);
        file.write(
            QJsonDocument(QJsonObject{{"language", "en"}, {"nativeName", "English"}, {"messages", messages}}).toJson());
        // Flushes the buffered JSON to disk before anything reads it back.
        file.close();
        studio::setInstallationDirectoryForTests(dir.path());
        // Must precede the QSettings object below, since setPath does not affect existing ones. On
        // Unix it keeps the run away from the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        // The temporary object writes the value out when it is destroyed at the end of this
        // statement. Its default constructor relies on the names set in main().
        QSettings().setValue(QStringLiteral("ui/language"), QStringLiteral("en"));
        // Comes after the directory and language are set, so that the next lookup starts from the
        // new values.
        L::resetForTests();
        // One call ahead of the timing keeps work done on first use out of the measurement.
        L::translate(QStringLiteral("warm-up"));
    }
};

// Taking the callable as a template parameter avoids a std::function call per key, which would
// weigh on a lookup as short as a hash access.
template <class F> double secondsOf(const QStringList &keys, F &&lookup)
{
    const auto start = std::chrono::steady_clock::now();
    for (const QString &key : keys)
        benchmark::DoNotOptimize(lookup(key));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Translate(benchmark::State &state)
{
    // Static, so the catalogue is built once even if the library calls this function again, and
    // the lambdas can use it without a capture.
    static Fixture fixture;
    const QStringList keys = requests();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += secondsOf(keys, [](const QString &k) { return L::translate(k); });
        peer += secondsOf(keys, [](const QString &k) { return fixture.hash.value(k); });
    }
    state.counters["ratio"] = ours / peer;
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_Translate)->Iterations(200);

// Qt's compiled catalogue, looked up through QCoreApplication::translate.
void BM_TranslateAgainstQtCatalogue(benchmark::State &state)
{
    // A separate fixture from the one in BM_Translate; constructing it points the studio at its
    // own directory, which holds the same messages.
    static Fixture fixture;
    QTranslator catalogue;
    if (!catalogue.load(QStringLiteral(":/translations/qtbase_ru.qm")))
        state.SkipWithError("qtbase_ru.qm missing");
    QCoreApplication::installTranslator(&catalogue);
    // Indexed with `i++ % 10` below, so the list has to keep ten entries or the modulus must
    // change with it.
    static const char *const qtTexts[] = {"&Yes",  "&No",   "Cancel", "Open", "Save",
                                          "Close", "Apply", "Reset",  "Help", "Discard"};
    const QStringList keys = requests();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += secondsOf(keys, [](const QString &k) { return L::translate(k); });
        int i = 0;
        const auto start = std::chrono::steady_clock::now();
        // The keys only set the number of lookups here, 5,000 per pass, to match the studio's
        // side.
        for (qsizetype n = 0; n < keys.size(); ++n)
            benchmark::DoNotOptimize(QCoreApplication::translate("QPlatformTheme", qtTexts[i++ % 10]));
        peer += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    QCoreApplication::removeTranslator(&catalogue);
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_TranslateAgainstQtCatalogue)->Iterations(50);

} // namespace

// A main of its own, because the application object and both names must exist before a fixture
// opens QSettings.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantreel"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvaris"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
