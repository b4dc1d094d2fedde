#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "filter.h"
#include "filteroptions.h"
#include "model.h"
#include "httptestserver.h"
#include "phpsite.h"
#include "signalwatcher.h"

namespace {

const int kRunTimeout = 120000;

// The small feed most cases use: five goods of one shop in A, A/Sub and B.
const char kDataFeed[] =
        "id;name;price;oldprice;categoryId;vendor;url\r\n"
        "1;Alpha;100;150;A;Acme;http://shop.test/1\r\n"
        "2;Beta;200;;A;Bolt;http://shop.test/2\r\n"
        "3;Gamma;300;;A/Sub;Acme;http://shop.test/3\r\n"
        "4;Delta;400;500;B;Bolt;http://shop.test/4\r\n"
        "5;Epsilon;500;;B;Acme;http://shop.test/5\r\n";

// What the site holds: Alpha is missing (added), Beta has another price
// (changed), Gamma, Delta and Epsilon are the same (gone), Omega is only
// here (deleted).
const char kBaseFeed[] =
        "id;name;price;oldprice;categoryId;vendor;url\r\n"
        "2;Beta;250;;A;Bolt;http://shop.test/2\r\n"
        "3;Gamma;300;;A/Sub;Acme;http://shop.test/3\r\n"
        "4;Delta;400;500;B;Bolt;http://shop.test/4\r\n"
        "5;Epsilon;500;;B;Acme;http://shop.test/5\r\n"
        "9;Omega;900;;C;Acme;http://shop.test/9\r\n";

struct Figures
{
    int sources, offers, categories, goods, added, changed, deleted;
    int uncategorized = 0;
    int baseRepeats = 0;
};

QByteArray SummaryText(const Figures &f)
{
    return QByteArray("sources ") + QByteArray::number(f.sources) + "\noffers " + QByteArray::number(f.offers)
            + "\ncategories " + QByteArray::number(f.categories) + "\ngoods " + QByteArray::number(f.goods)
            + "\nadded " + QByteArray::number(f.added) + "\nchanged " + QByteArray::number(f.changed)
            + "\ndeleted " + QByteArray::number(f.deleted) + "\nuncategorized " + QByteArray::number(f.uncategorized)
            + "\nbase_repeats " + QByteArray::number(f.baseRepeats)
            + "\n";
}

QString ProjectWithOptions(const QString &options)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n<options>\n<filter>\n") + options
            + QStringLiteral("\n</filter>\n</options>\n<offers/>\n</settings>\n");
}

// A feed the download steps fetch from the test's web server.
HttpTestServer::Response CsvAnswer(int status, const QByteArray &body)
{
    HttpTestServer::Response response =
            HttpTestServer::Status(status, status == 200 ? "OK" : status == 404 ? "Not Found" : "Error", body);
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/csv")));
    return response;
}

} // namespace

Q_DECLARE_METATYPE(Figures)

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void usageErrors_data();
    void usageErrors();
    void helpListsEveryStep();
    void summaries_data();
    void summaries();
    void stepsRunInOrder();
    void failingStepStops_data();
    void failingStepStops();
    void saveMatchesModel_data();
    void saveMatchesModel();
    void saveByCatsCreatesFolder();
    void saveReplacesExportWhole();
    void saveOverItsOwnFeed();
    void saveToStandardOutput();
    void projectFilterFiltersSummary_data();
    void projectFilterFiltersSummary();
    void saveProjectKeepsFilter();
    void progressOnStandardError_data();
    void progressOnStandardError();
    void addUrl_data();
    void addUrl();
    void loadOffersNamesFailedOffer();
    void loadSourcesAgain_data();
    void loadSourcesAgain();
    void downloadsAreRemovedAfterRun();
    void guardsOfScheduledRuns_data();
    void guardsOfScheduledRuns();
    void sigintCancelsLongLoad();
    void signalsStopStalledDownload_data();
    void signalsStopStalledDownload();
    void summaryThatCannotBeWritten_data();
    void summaryThatCannotBeWritten();
    void secretsStayOutOfTheLog_data();
    void secretsStayOutOfTheLog();
    void siteSteps();
    void languageOfMessages_data();
    void languageOfMessages();

private:
    QString Path(const QString &name) const { return m_dir->filePath(name); }
    QString Write(const QString &name, const QByteArray &bytes) const;
    QString WriteFeeds() const;
    // Runs the program to its end while this thread's event loop keeps
    // serving the test's web server.
    int Run(const QStringList &arguments, QByteArray *out = nullptr, QByteArray *err = nullptr,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) const;
    QByteArray Read(const QString &path) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_config; // the settings folder of every run
};

void TestCli::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    // The runs speak Russian, as on a system that is not English, whatever
    // the machine's language and whatever language a window chose on it.
    QVERIFY(m_config.isValid());
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // The runs start as from a terminal: a program keeps a stop signal
    // ignored that it was started to ignore, and a suite run in the
    // background of a script, or under nohup, ignores SIGINT or SIGHUP.
#ifdef Q_OS_UNIX
    for (const int stop : {SIGINT, SIGTERM, SIGHUP})
        std::signal(stop, SIG_DFL);
#endif
}

void TestCli::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestCli::cleanup()
{
    m_dir.reset();
}

QString TestCli::Write(const QString &name, const QByteArray &bytes) const
{
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

QString TestCli::WriteFeeds() const
{
    Write(QStringLiteral("base.csv"), kBaseFeed);
    return Write(QStringLiteral("data.csv"), kDataFeed);
}

QByteArray TestCli::Read(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

int TestCli::Run(const QStringList &arguments, QByteArray *out, QByteArray *err,
                 const QProcessEnvironment &environment) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.start(QStringLiteral(FIDMORA_CLI), arguments);
    if (!process.waitForStarted() || !finished.wait(kRunTimeout)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    const QByteArray said = process.readAllStandardError();
    if (err)
        *err = said;
    if (process.exitStatus() == QProcess::NormalExit)
        return process.exitCode();
    // A run that ends abnormally tells how, so that a rare one can be traced.
    qWarning("fidmora-cli %s ended abnormally (code %d): %s", qPrintable(arguments.join(QLatin1Char(' '))),
             process.exitCode(), said.right(2000).constData());
    return -1;
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    QTest::newRow("no step") << QStringList() << QString();
    QTest::newRow("only options") << QStringList{"--quiet", "--columns", "a,b"} << QString();
    QTest::newRow("unknown option") << QStringList{"--add", "x.csv", "--sumary"} << QStringLiteral("--sumary");
    QTest::newRow("value at the end") << QStringList{"--summary", "--save"} << QStringLiteral("--save");
    QTest::newRow("value forgotten") << QStringList{"--add", "--summary"} << QStringLiteral("--add");
    QTest::newRow("empty path") << QStringList{"--save-project", ""} << QStringLiteral("--save-project");
    QTest::newRow("empty inline path") << QStringList{"--add=", "--summary"} << QStringLiteral("--add");
    QTest::newRow("value on a bare step") << QStringList{"--summary=yes"} << QStringLiteral("--summary");
    QTest::newRow("stray argument") << QStringList{"--summary", "feed.csv"} << QStringLiteral("feed.csv");
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    QByteArray out;
    QByteArray err;
    QCOMPARE(Run(arguments, &out, &err), 2);
    QVERIFY(out.isEmpty());
    const QString message = QString::fromUtf8(err);
    QVERIFY2(message.contains(named), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("--help")), qPrintable(message));
}

void TestCli::helpListsEveryStep()
{
    QByteArray out;
    QCOMPARE(Run({QStringLiteral("--help")}, &out), 0);
    const QString help = QString::fromUtf8(out);
    const QStringList steps{"--project", "--add", "--add-base", "--add-url", "--add-base-url", "--load-offers",
                            "--load-sources", "--remove-duplicates", "--columns", "--save", "--save-by-cats", "--save-project",
                            "--summary", "--quiet", "--version"};
    for (const QString &step : steps)
        QVERIFY2(help.contains(QLatin1String("\n  ") + step + QLatin1Char(' '))
                         || help.contains(QLatin1String(", ") + step),
                 qPrintable(step));
    // The scheduled-run example is a crontab line: five time fields, then the program.
    QVERIFY(QRegularExpression(QStringLiteral("\n  \\S+ \\S+ \\S+ \\S+ \\S+ \\S*fidmora-cli --"))
                    .match(help)
                    .hasMatch());
}

void TestCli::summaries_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Figures>("figures");

    QTest::newRow("nothing loaded") << QStringList{"--summary"} << Figures{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("data") << QStringList{"--add", "data.csv", "--summary"} << Figures{1, 1, 3, 5, 5, 0, 0};
    QTest::newRow("a YML catalogue") << QStringList{"--add", SAMPLES_DIR "/yml_spec_example_go-admitad-yml.xml",
                                                    "--summary"}
                                     << Figures{1, 1, 1, 2, 2, 0, 0};
    // Identical goods vanish with their emptied categories A/Sub and B; the
    // base file is an offer of its own.
    QTest::newRow("data and base") << QStringList{"--add", "data.csv", "--add-base", "base.csv", "--summary"}
                                   << Figures{2, 2, 2, 3, 1, 1, 1};
    QTest::newRow("same feed twice") << QStringList{"--add", "data.csv", "--add", "data.csv", "--summary"}
                                     << Figures{2, 1, 3, 10, 10, 0, 0};
    QTest::newRow("duplicates removed")
            << QStringList{"--add", "data.csv", "--add", "data.csv", "--remove-duplicates", "--summary"}
            << Figures{2, 1, 3, 5, 5, 0, 0};
    QTest::newRow("inline values") << QStringList{"--add=data.csv", "--add-base=base.csv", "-q", "--summary"}
                                   << Figures{2, 2, 2, 3, 1, 1, 1};
    // Omega twice on the site: one deleted good, one repeat.
    QTest::newRow("a repeat in the base") << QStringList{"--add", "data.csv", "--add-base", "repeats.csv", "--summary"}
                                          << Figures{2, 2, 2, 3, 1, 1, 1, 0, 1};
    QTest::newRow("rows without a category") << QStringList{"--add", "nocat.csv", "--add", "nocat.csv", "--summary"}
                                             << Figures{2, 1, 1, 2, 2, 0, 0, 4};
}

void TestCli::summaries()
{
    QFETCH(QStringList, arguments);
    QFETCH(Figures, figures);

    WriteFeeds();
    Write(QStringLiteral("repeats.csv"), QByteArray(kBaseFeed) + "9;Omega;900;;C;Acme;http://shop.test/9\r\n");
    Write(QStringLiteral("nocat.csv"), "name;categoryId\r\na;X\r\nb;\r\nc;\r\n");
    QByteArray out;
    QByteArray err;
    QCOMPARE(Run(arguments, &out, &err), 0);
    QCOMPARE(out, SummaryText(figures));
}

void TestCli::stepsRunInOrder()
{
    WriteFeeds();
    QByteArray out;
    QCOMPARE(Run({"--summary", "--add", "data.csv", "--save", "all.csv", "--summary", "--add-base", "base.csv",
                  "--save", "changes.csv", "--summary"},
                 &out),
             0);
    QCOMPARE(out, SummaryText({0, 0, 0, 0, 0, 0, 0}) + SummaryText({1, 1, 3, 5, 5, 0, 0})
                     + SummaryText({2, 2, 2, 3, 1, 1, 1}));
    // Each save wrote the catalogue as it stood at its turn.
    QCOMPARE(Read(Path("all.csv")).count('\n'), 6);
    const QByteArray changes = Read(Path("changes.csv"));
    QCOMPARE(changes.count('\n'), 4);
    QVERIFY(changes.contains("Alpha") && changes.contains("Beta") && changes.contains("Omega"));
    QVERIFY(!changes.contains("Gamma"));
}

void TestCli::failingStepStops_data()
{
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing data file") << QStringList{"--add", "absent.csv"} << QStringLiteral("absent.csv")
                                       << QStringLiteral("не найден");
    QTest::newRow("missing base file") << QStringList{"--add-base", "absent.csv"} << QStringLiteral("absent.csv")
                                       << QStringLiteral("не найден");
    QTest::newRow("empty first line") << QStringList{"--add", "empty.csv"} << QStringLiteral("empty.csv")
                                      << QStringLiteral("первая строка пуста");
    QTest::newRow("unreadable file") << QStringList{"--add", "locked.csv"} << QStringLiteral("locked.csv")
                                     << QStringLiteral("прочитать");
    QTest::newRow("broken YML catalogue") << QStringList{"--add", "broken.xml"} << QStringLiteral("broken.xml")
                                          << QStringLiteral("строка 1, столбец");
    QTest::newRow("missing project") << QStringList{"--project", "absent.fdm"} << QStringLiteral("absent.fdm")
                                     << QStringLiteral("не найден");
    QTest::newRow("save into a missing folder") << QStringList{"--save", "nowhere/out.csv"}
                                                << QStringLiteral("nowhere/out.csv") << QStringLiteral("создать");
    QTest::newRow("project into a missing folder") << QStringList{"--save-project", "nowhere/p.fdm"}
                                                   << QStringLiteral("nowhere/p.fdm") << QString();
    QTest::newRow("folder where a file is") << QStringList{"--save-by-cats", "data.csv/cats"}
                                            << QStringLiteral("data.csv/cats") << QString();
}

void TestCli::failingStepStops()
{
    QFETCH(QStringList, failing);
    QFETCH(QString, named);
    QFETCH(QString, reason);

    WriteFeeds();
    Write(QStringLiteral("empty.csv"), "\r\nid;name\r\n");
    Write(QStringLiteral("broken.xml"), "<yml_catalog><shop><offers><offer id=\"1\"></shop></yml_catalog>");
    const QString locked = Write(QStringLiteral("locked.csv"), kDataFeed);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    if (QFile(locked).open(QIODevice::ReadOnly) && QTest::currentDataTag() == QByteArray("unreadable file"))
        QSKIP("running as a user who reads files without permission");

    QByteArray out;
    QByteArray err;
    QCOMPARE(Run(QStringList{"--add", "data.csv", "--summary"} + failing + QStringList{"--summary"}, &out, &err), 1);
    // The step before ran; the one after did not.
    QCOMPARE(out, SummaryText({1, 1, 3, 5, 5, 0, 0}));
    const QString message = QString::fromUtf8(err);
    QVERIFY2(message.contains(failing.first() + QLatin1Char(' ') + failing.last()), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("шаг 3 из 4")), qPrintable(message));
    const QString lastLine = message.trimmed().section(QLatin1Char('\n'), -1);
    // The step names the path as typed; the reason as the system writes it.
    const QString native = QDir::toNativeSeparators(named);
    const int named2 = lastLine.count(named) + (native == named ? 0 : lastLine.count(native));
    QVERIFY2(named2 >= (reason.isEmpty() ? 1 : 2), qPrintable(lastLine));
    QVERIFY2(lastLine.contains(reason), qPrintable(lastLine));
}

void TestCli::saveMatchesModel_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("withBase");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("filterOptions");

    QTest::newRow("collected columns") << QStringList() << false << QString() << QString();
    QTest::newRow("changes with status") << QStringList() << true << QStringLiteral("status,id,name,price,categoryId")
                                         << QString();
    QTest::newRow("column the feed lacks") << QStringList() << false << QStringLiteral("name,picture,idTpl")
                                           << QString();
    QTest::newRow("filtered by price") << QStringList() << false << QString()
                                       << QStringLiteral("<price><low val=\"200\"/><high val=\"400\"/></price>");
    QTest::newRow("unchecked category") << QStringList() << true << QString()
                                        << QStringLiteral("<ghosts type=\"array\"><item val=\"data\"/></ghosts>"
                                                          "<unchecked type=\"array\"><item val=\"data/A\"/></unchecked>");
}

void TestCli::saveMatchesModel()
{
    QFETCH(bool, withBase);
    QFETCH(QString, columns);
    QFETCH(QString, filterOptions);

    const QString data = WriteFeeds();
    const QString base = Path("base.csv");
    const QString project = Write(QStringLiteral("p.fdm"), ProjectWithOptions(filterOptions).toUtf8());

    QStringList arguments{"--project", project, "--add", data};
    if (withBase)
        arguments << "--add-base" << base;
    if (!columns.isEmpty())
        arguments << "--columns" << columns;
    arguments << "--save" << Path("cli.csv");
    QCOMPARE(Run(arguments), 0);

    Model model;
    QVERIFY(model.LoadProject(project));
    const Filter filter = FilterOptions::Read(model, QStringLiteral("filter"));
    QVERIFY(model.AddFile(data));
    if (withBase)
        QVERIFY(model.AddFile(base, true));
    const QStringList list = columns.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QVERIFY(model.SaveToFile(Path("model.csv"), nullptr, columns.isEmpty() ? nullptr : &list, &filter));

    const QByteArray expected = Read(Path("model.csv"));
    QVERIFY(expected.count('\n') > 1);
    QCOMPARE(Read(Path("cli.csv")), expected);
}

void TestCli::saveByCatsCreatesFolder()
{
    const QString data = WriteFeeds();
    QCOMPARE(Run({"--add", data, "--add-base", "base.csv", "--save-by-cats", "out/by/cats"}), 0);

    Model model;
    QVERIFY(model.AddFile(data));
    QVERIFY(model.AddFile(Path("base.csv"), true));
    QVERIFY(QDir().mkpath(Path("expected")));
    QVERIFY(model.SaveToFilesByCats(Path("expected")));

    const QStringList expectedFiles = QDir(Path("expected")).entryList(QDir::Files, QDir::Name);
    // Categories below a ghost are named after the ghost too.
    QCOMPARE(expectedFiles, QStringList({"base-C.csv", "data-A.csv"}));
    QCOMPARE(QDir(Path("out/by/cats")).entryList(QDir::Files, QDir::Name), expectedFiles);
    for (const QString &name : expectedFiles)
        QCOMPARE(Read(Path("out/by/cats/") + name), Read(Path("expected/") + name));
}

void TestCli::saveReplacesExportWhole()
{
    // The export is written beside its target and moved over it: the
    // target keeps its permissions and no partial file stays behind, also
    // when the move fails.
    WriteFeeds();
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    const QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    Write(QStringLiteral("out.csv"), "id;name\r\n1;old\r\n");
    QVERIFY(QFile::setPermissions(Path("out.csv"), shared));
    QVERIFY(QDir().mkpath(Path("folder")));

    QCOMPARE(Run({"--add", "data.csv", "--save", "out.csv"}), 0);
    QVERIFY(Read(Path("out.csv")).contains("Epsilon"));
#ifdef Q_OS_UNIX
    // (Windows keeps no mode bits but the read-only flag.)
    QCOMPARE(QFile::permissions(Path("out.csv")) & ~userBits, shared);
#else
    Q_UNUSED(userBits)
#endif

    QByteArray err;
    QCOMPARE(Run({"--add", "data.csv", "--save", "folder"}, nullptr, &err), 1);
    QVERIFY2(QString::fromUtf8(err).contains(QLatin1String("folder")), err.constData());
    QVERIFY(QFileInfo(Path("folder")).isDir());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"base.csv", "data.csv", "out.csv"}));
}

void TestCli::saveOverItsOwnFeed()
{
    // The feed is still read while its export is written over it. It is
    // larger than what the reader keeps buffered, and its rows are in the
    // order in which they are saved, so the export equals the feed.
    QByteArray feed = "id;name;price;categoryId;url\r\n";
    for (int i = 0; i < 40000; ++i) {
        feed.append(QByteArray::number(i) + ";Good " + QByteArray::number(i) + ';' + QByteArray::number(i % 1000)
                    + ";A;http://shop.test/" + QByteArray::number(i) + "\r\n");
    }
    const QString path = Write(QStringLiteral("feed.csv"), feed);
    QCOMPARE(Run({"--add", "feed.csv", "--columns", "id,name,price,categoryId,url", "--save", "feed.csv"}), 0);
    QCOMPARE(Read(path), feed);
}

void TestCli::saveToStandardOutput()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX signals, FIFOs and /dev files: the Linux suite runs it");
#else
    const QString data = WriteFeeds();
    QByteArray out;
    QCOMPARE(Run({"--add", "data.csv", "--save", "/dev/stdout"}, &out), 0);

    Model model;
    QVERIFY(model.AddFile(data));
    QVERIFY(model.SaveToFile(Path("model.csv")));
    QCOMPARE(out, Read(Path("model.csv")));
#endif
}

void TestCli::projectFilterFiltersSummary_data()
{
    QTest::addColumn<QString>("filterOptions");
    QTest::addColumn<Figures>("figures");

    QTest::newRow("no filter") << QString() << Figures{1, 1, 3, 5, 5, 0, 0};
    QTest::newRow("price range") << QStringLiteral("<price><low val=\"200\"/><high val=\"400\"/></price>")
                                 << Figures{1, 1, 3, 3, 3, 0, 0};
    QTest::newRow("discount only") << QStringLiteral("<discount val=\"true\"/>") << Figures{1, 1, 3, 2, 2, 0, 0};
    QTest::newRow("vendor") << QStringLiteral("<vendors type=\"array\"><item val=\"Bolt\"/></vendors>")
                            << Figures{1, 1, 3, 2, 2, 0, 0};
    QTest::newRow("search text") << QStringLiteral("<search val=\"lta\"/>") << Figures{1, 1, 3, 1, 1, 0, 0};
    QTest::newRow("unchecked categories")
            << QStringLiteral("<ghosts type=\"array\"><item val=\"data\"/></ghosts>"
                              "<unchecked type=\"array\"><item val=\"data/A\"/><item val=\"data/B\"/></unchecked>")
            << Figures{1, 1, 1, 1, 1, 0, 0};
}

void TestCli::projectFilterFiltersSummary()
{
    QFETCH(QString, filterOptions);
    QFETCH(Figures, figures);

    WriteFeeds();
    Write(QStringLiteral("p.fdm"), ProjectWithOptions(filterOptions).toUtf8());
    QByteArray out;
    QCOMPARE(Run({"--project", "p.fdm", "--add", "data.csv", "--summary"}, &out), 0);
    QCOMPARE(out, SummaryText(figures));

    // Opening the project clears what was loaded before it.
    QCOMPARE(Run({"--add", "data.csv", "--project", "p.fdm", "--summary"}, &out), 0);
    QCOMPARE(out, SummaryText({0, 0, 0, 0, 0, 0, 0}));
}

void TestCli::saveProjectKeepsFilter()
{
    WriteFeeds();
    Write(QStringLiteral("p.fdm"),
          ProjectWithOptions(QStringLiteral("<price><low val=\"200\"/></price>"
                                            "<ghosts type=\"array\"><item val=\"data\"/></ghosts>"
                                            "<unchecked type=\"array\"><item val=\"data/B\"/></unchecked>"))
                  .toUtf8());
    QByteArray first;
    QCOMPARE(Run({"--project", "p.fdm", "--add", "data.csv", "--summary", "--save-project", "again.fdm"}, &first),
             0);
    QCOMPARE(first, SummaryText({1, 1, 2, 2, 2, 0, 0}));

    QByteArray second;
    QCOMPARE(Run({"--project", "again.fdm", "--add", "data.csv", "--summary"}, &second), 0);
    QCOMPARE(second, first);
    // Nothing goes to the autosave file of the program's folder.
    QVERIFY(!QFileInfo::exists(QFileInfo(QStringLiteral(FIDMORA_CLI)).absolutePath() + QLatin1String("/last.fdm")));
}

void TestCli::progressOnStandardError_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("progress") << false;
    QTest::newRow("quiet") << true;
}

void TestCli::progressOnStandardError()
{
    QFETCH(bool, quiet);

    WriteFeeds();
    QStringList arguments{"--add", "data.csv", "--save", "out.csv", "--summary"};
    if (quiet)
        arguments.prepend(QStringLiteral("--quiet"));
    QByteArray out;
    QByteArray err;
    QCOMPARE(Run(arguments, &out, &err), 0);
    QCOMPARE(out, SummaryText({1, 1, 3, 5, 5, 0, 0}));
    if (quiet) {
        QCOMPARE(err, QByteArray());
        return;
    }
    // Not a terminal: plain lines, nothing redrawn.
    QVERIFY(!err.contains('\r') && !err.contains('\x1b'));
    const QString log = QString::fromUtf8(err);
    QVERIFY2(log.contains(QStringLiteral("Старт загрузки data\n")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Выполнено (5/5)\n")), qPrintable(log));
    // The root's own name is never shown.
    QVERIFY2(log.contains(QStringLiteral("Каталог сохранён (5/5)\n")), qPrintable(log));
}

void TestCli::addUrl_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QStringList>("named");

    QTest::newRow("data") << QStringList{"--add-url", "/data.csv", "--summary"} << 0
                          << SummaryText({1, 1, 3, 5, 5, 0, 0}) << QStringList();
    // Both downloads are named after the host, so the base lands in the
    // offer of the data.
    QTest::newRow("data and base") << QStringList{"--add-url", "/data.csv", "--add-base-url", "/base.csv", "--summary"}
                                   << 0 << SummaryText({2, 1, 2, 3, 1, 1, 1}) << QStringList();
    QTest::newRow("not found") << QStringList{"--add-url", "/data.csv", "--add-base-url", "/gone.csv", "--summary"}
                               << 1 << QByteArray() << QStringList{"/gone.csv", "404"};
    QTest::newRow("server error") << QStringList{"--add-url", "/broken.csv", "--summary"} << 1 << QByteArray()
                                  << QStringList{"/broken.csv", "500"};
    QTest::newRow("nobody listens") << QStringList{"--add-url", "closed", "--summary"} << 1 << QByteArray()
                                    << QStringList{"127.0.0.1:1/"};
}

void TestCli::addUrl()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QStringList, named);

    HttpTestServer server;
    server.Set("/data.csv", CsvAnswer(200, kDataFeed));
    server.Set("/base.csv", CsvAnswer(200, kBaseFeed));
    server.Set("/broken.csv", CsvAnswer(500, "oops"));
    for (QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('/')))
            argument = server.Url(argument);
        else if (argument == QLatin1String("closed"))
            argument = QStringLiteral("http://127.0.0.1:1/feed.csv");
    }

    QByteArray stdOut;
    QByteArray stdErr;
    QCOMPARE(Run(arguments, &stdOut, &stdErr), status);
    QCOMPARE(stdOut, out);
    const QString lastLine = QString::fromUtf8(stdErr).trimmed().section(QLatin1Char('\n'), -1);
    for (const QString &text : qAsConst(named))
        QVERIFY2(lastLine.contains(text), qPrintable(lastLine));
}

void TestCli::loadOffersNamesFailedOffer()
{
    HttpTestServer server;
    server.Set("/one.csv", CsvAnswer(200, kDataFeed));
    const QString project = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><offers>\n"
            "<offer url=\"\" prefix=\"\" name=\"One\"><export autoload=\"false\" format=\"\"><![CDATA[%1]]></export></offer>\n"
            "<offer url=\"\" prefix=\"\" name=\"Quiet\"><export autoload=\"false\" format=\"\"><![CDATA[]]></export></offer>\n"
            "<offer url=\"\" prefix=\"\" name=\"Two\"><export autoload=\"false\" format=\"\"><![CDATA[%2]]></export></offer>\n"
            "<offer url=\"\" prefix=\"\" name=\"Three\"><export autoload=\"false\" format=\"\"><![CDATA[%1]]></export></offer>\n"
            "</offers></settings>\n")
            .arg(server.Url(QStringLiteral("/one.csv")), server.Url(QStringLiteral("/two.csv")));
    Write(QStringLiteral("p.fdm"), project.toUtf8());

    QByteArray out;
    QByteArray err;
    QCOMPARE(Run({"--project", "p.fdm", "--summary", "--load-offers", "--summary"}, &out, &err), 1);
    QCOMPARE(out, SummaryText({0, 4, 0, 0, 0, 0, 0}));
    // The third offer is not tried after the second failed.
    QCOMPARE(server.TotalHits(), 2);
    const QString lastLine = QString::fromUtf8(err).trimmed().section(QLatin1Char('\n'), -1);
    QVERIFY2(lastLine.contains(QLatin1String("--load-offers")), qPrintable(lastLine));
    QVERIFY2(lastLine.contains(QStringLiteral("«Two»")), qPrintable(lastLine));
    QVERIFY2(lastLine.contains(server.Url(QStringLiteral("/two.csv"))), qPrintable(lastLine));
    QVERIFY2(lastLine.contains(QLatin1String("404")), qPrintable(lastLine));
}

void TestCli::loadSourcesAgain_data()
{
    QTest::addColumn<QString>("change"); // what happens between the two runs
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("named"); // in the run's messages

    QTest::newRow("nothing changed") << QString() << false << 0 << QStringList();
    // A feed that is gone never reaches the base: the site's goods would all
    // look deleted.
    QTest::newRow("data file gone") << "data gone" << false << 1
                                    << QStringList{"--load-sources", "Базы не загружены", "data.csv"};
    QTest::newRow("data file gone, strict") << "data gone" << true << 1
                                            << QStringList{"--load-sources", "Базы не загружены", "data.csv"};
    QTest::newRow("base address fails") << "base fails" << false << 1 << QStringList{"--load-sources", "500"};
    QTest::newRow("project without sources") << "no sources" << false << 1 << QStringList{"нет источников"};
}

// A project remembers what was loaded into it; --load-sources loads it all
// again in its order (the file read again, the base downloaded again) and
// gives the catalogue the loads by hand gave.
void TestCli::loadSourcesAgain()
{
    QFETCH(QString, change);
    QFETCH(bool, strict);
    QFETCH(int, status);
    QFETCH(QStringList, named);

    HttpTestServer server;
    server.Set("/base.csv", CsvAnswer(200, kBaseFeed));
    const QString data = WriteFeeds();
    QByteArray byHand;
    QStringList first{"--add", "data.csv", "--add-base-url", server.Url(QStringLiteral("/base.csv")), "--summary",
                      "--save-project", "p.fdm"};
    if (change == QLatin1String("no sources"))
        first = QStringList{"--save-project", "p.fdm"};
    QCOMPARE(Run(first, &byHand), 0);
    const QRegularExpression sources(QStringLiteral("<sources>.*</sources>"),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QString remembered = sources.match(QString::fromUtf8(Read(Path("p.fdm")))).captured();
    QCOMPARE(remembered.count(QStringLiteral("<source ")), change == QLatin1String("no sources") ? 0 : 2);

    if (change == QLatin1String("data gone"))
        QVERIFY(QFile::remove(data));
    if (change == QLatin1String("base fails"))
        server.Set("/base.csv", CsvAnswer(500, "oops"));
    QStringList again{"--project", "p.fdm", "--load-sources", "--summary", "--save-project", "again.fdm"};
    if (strict)
        again.prepend(QStringLiteral("--strict"));
    QByteArray out;
    QByteArray err;
    QCOMPARE(Run(again, &out, &err), status);
    for (const QString &text : qAsConst(named))
        QVERIFY2(QString::fromUtf8(err).contains(text), qPrintable(QString::fromUtf8(err)));
    if (change.isEmpty())
        QCOMPARE(out, byHand);
    if (status == 0) {
        QCOMPARE(server.TotalHits(), 2);
        // A source passed over stays in the project for the next run.
        QCOMPARE(sources.match(QString::fromUtf8(Read(Path("again.fdm")))).captured(), remembered);
    }
    if (change == QLatin1String("data gone"))
        QCOMPARE(server.TotalHits(), 1);
}

void TestCli::downloadsAreRemovedAfterRun()
{
    // Scheduled runs must not fill the temporary folder with old feeds.
    HttpTestServer server;
    const QString name = QStringLiteral("fidmora_cli_test_%1.csv").arg(QCoreApplication::applicationPid());
    HttpTestServer::Response named = CsvAnswer(200, kDataFeed);
    named.headers.append(qMakePair(QByteArray("Content-Disposition"), "attachment; filename=" + name.toUtf8()));
    server.Set("/data.csv", named);
    const QString project = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><offers>\n"
            "<offer url=\"\" prefix=\"\" name=\"One\"><export autoload=\"false\" format=\"\"><![CDATA[%1]]></export></offer>\n"
            "</offers></settings>\n")
            .arg(server.Url(QStringLiteral("/data.csv")));
    Write(QStringLiteral("p.fdm"), project.toUtf8());
    const QString data = WriteFeeds();

    QByteArray out;
    QCOMPARE(Run({"--project", "p.fdm", "--load-offers", "--add-url", server.Url(QStringLiteral("/data.csv")),
                  "--add", "data.csv", "--summary"},
                 &out),
             0);
    QCOMPARE(server.Hits("/data.csv"), 2);
    QVERIFY2(out.contains("\ngoods 15\n"), out.constData());
    QDirIterator left(QDir::tempPath(), QStringList{name, name.chopped(4) + QLatin1String("*")}, QDir::Files,
                      QDirIterator::Subdirectories);
    QVERIFY2(!left.hasNext(), qPrintable(left.next()));
    // Files the user named stay, wherever they are.
    QCOMPARE(Read(data), QByteArray(kDataFeed));
}

void TestCli::guardsOfScheduledRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("header"); // of out.csv when it is written
    const QStringList saving{"--add", "one.csv", "--add-base", "four.csv", "--save", "out.csv"};
    const QStringList offers{"--add", "four.csv", "--add-base", "offers.csv", "--save", "out.csv"};
    QTest::newRow("a malformed row is said even when quiet")
            << QStringList{"--quiet", "--add", "bad.csv", "--summary"} << 0 << "Предупреждение: В файле bad пропущено строк"
            << "";
    QTest::newRow("--strict fails the load") << QStringList{"--strict", "--add", "bad.csv", "--summary"} << 1
                                             << "не читаемых как запись: 1 (--strict)" << "";
    QTest::newRow("a delta over half the base writes nothing") << saving << 3 << "удаляется 3 из 4 товаров базы (75.0%)"
                                                               << "";
    QTest::newRow("an offer wholly deleted is named")
            << QStringList{"--add", "one.csv", "--add-base", "offers.csv", "--save", "out.csv"} << 3
            << "удаляется 2 из 3 товаров базы (66.7%), больше допустимых --max-delete 50%: ничего не записано; "
               "оффер Two: в базе 1, в данных 0"
            << "";
    QTest::newRow("a delta over --max-delete writes nothing") << QStringList{"--max-delete", "20"} + offers << 3
                                                              << "удаляется 1 из 3 товаров базы (33.3%)" << "";
    QTest::newRow("a refusal writes the --report given after it, and names it")
            << saving + QStringList{"--report", "r.html"} << 3 << "ничего не записано; отчёт об изменениях: r.html"
            << "";
    QTest::newRow("--report after a base")
            << QStringList{"--add", "four.csv", "--add-base", "offers.csv", "--report", "r.html"} << 0 << ""
            << "";
    QTest::newRow("a delta within half the base is saved") << offers << 0 << "" << "";
    QTest::newRow("a delta within --max-delete is saved") << QStringList{"--max-delete=80"} + saving << 0 << ""
                                                          << "name;url;categoryId;status";
    QTest::newRow("--max-delete 100 turns the guard off")
            << QStringList{"--max-delete", "100", "--add-base", "four.csv", "--save", "out.csv"} << 0 << ""
            << "name;url;categoryId;status";
    QTest::newRow("--columns chooses exactly") << QStringList{"--max-delete", "100", "--columns", "url,name"} + saving
                                               << 0 << "" << "url;name";
    QTest::newRow("no base, no status") << QStringList{"--add", "four.csv", "--save", "out.csv"} << 0 << ""
                                        << "name;url;categoryId";
    QTest::newRow("a pipe is no feed") << QStringList{"--add", "pipe.csv"} << 1 << "не является обычным файлом" << "";
    QTest::newRow("rows without a category are said, once")
            << QStringList{"--add", "bad.csv", "--summary", "--columns", "name", "--summary"} << 0
            << "Предупреждение: В файле bad не загружено строк без категории: 1" << "";
    QTest::newRow("a windows-1251 feed is read, and said")
            << QStringList{"--quiet", "--add", "cp1251.csv", "--summary"} << 0
            << "cp1251.csv: файл в кодировке windows-1251 перекодирован в UTF-8" << "";
    QTest::newRow("--strict fails a windows-1251 feed") << QStringList{"--strict", "--add", "cp1251.csv"} << 1
                                                        << "перекодированных из windows-1251: 1 (--strict)" << "";
    QTest::newRow("--strict fails bytes that are not UTF-8") << QStringList{"--strict", "--add", "latin1.csv"} << 1
                                                             << "не в кодировке UTF-8: 1 (--strict)" << "";
}

void TestCli::guardsOfScheduledRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, header);
    Write(QStringLiteral("bad.csv"), "name;categoryId\r\na;X\r\nb;X;extra\r\nc;X\r\nd;\r\n");
    Write(QStringLiteral("cp1251.csv"), "name;categoryId\r\n\xCA\xEE\xF4\xF2\xE0;\xCE\xE4\xE5\xE6\xE4\xE0\r\n");
    Write(QStringLiteral("latin1.csv"), "name;categoryId\r\nCaf\xE9;Boissons\r\nEau;Boissons\r\n");
    Write(QStringLiteral("one.csv"), "name;url;categoryId\r\na;u1;X\r\n");
    Write(QStringLiteral("four.csv"), "name;url;categoryId\r\na;u1;X\r\nb;u2;X\r\nc;u3;X\r\nd;u4;X\r\n");
    // The site holds a of offer One twice and t of offer Two, whose feed is missing.
    Write(QStringLiteral("offers.csv"), "name;url;advcampaign_name;categoryId\r\na;u1;One;X\r\na;u1;One;X\r\n"
                                        "b;u2;One;X\r\nt;u9;Two;X\r\n");
#ifdef Q_OS_UNIX
    QCOMPARE(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe.csv"))).constData(), 0600), 0);
#else
    if (arguments.contains(QStringLiteral("pipe.csv")))
        QSKIP("Windows has no FIFO: the Linux suite runs this row");
#endif
    QByteArray err;
    QCOMPARE(Run(arguments, nullptr, &err), status);
    // Said, and said once, whatever steps follow.
    if (!said.isEmpty())
        QVERIFY2(QString::fromUtf8(err).count(said) == 1, err.constData());
    // The report tells the guard's verdict by the same numbers.
    const int report = arguments.indexOf(QStringLiteral("--report"));
    if (report >= 0) {
        const QByteArray page = Read(Path(arguments.at(report + 1)));
        QVERIFY2(page.contains(status == 3 ? "data-refused=\"1\"" : "data-refused=\"0\""), page.left(200).constData());
    }
    if (arguments.contains(QStringLiteral("out.csv"))) {
        QCOMPARE(QFileInfo::exists(Path(QStringLiteral("out.csv"))), status == 0);
        if (status == 0 && !header.isEmpty())
            QCOMPARE(Read(Path(QStringLiteral("out.csv"))).split('\r').first(), header.toUtf8());
    }
}

void TestCli::sigintCancelsLongLoad()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX signals, FIFOs and /dev files: the Linux suite runs it");
#else
    // A feed that takes a while to load, named several times, so that the
    // run is still busy when the signal arrives.
    QFile big(Path("big.csv"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write("id;name;price;categoryId;url\r\n");
    QByteArray rows;
    for (int i = 0; i < 300000; ++i) {
        rows.append(QByteArray::number(i) + ";Good " + QByteArray::number(i) + ';' + QByteArray::number(i % 997)
                    + ";Cat" + QByteArray::number(i % 50) + "/Sub" + QByteArray::number(i % 7) + ";http://big.test/"
                    + QByteArray::number(i) + "\r\n");
        if (rows.size() > (1 << 20)) {
            QCOMPARE(big.write(rows), qint64(rows.size()));
            rows.clear();
        }
    }
    QCOMPARE(big.write(rows), qint64(rows.size()));
    big.close();

    QStringList arguments;
    for (int i = 0; i < 8; ++i)
        arguments << "--add" << "big.csv";
    arguments << "--summary";

    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(FIDMORA_CLI), arguments);
    QVERIFY(process.waitForStarted());
    QByteArray err;
    while (!err.contains('\n')) {
        QVERIFY(process.waitForReadyRead(kRunTimeout));
        err += process.readAllStandardError();
    }
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(kRunTimeout));
    err += process.readAllStandardError();

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QString log = QString::fromUtf8(err);
    QVERIFY2(log.contains(QStringLiteral("Прервано")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("Шаг 9 из 9")), qPrintable(log));
#endif
}

void TestCli::signalsStopStalledDownload_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("nohup"); // started ignoring SIGHUP, which is sent first
    QTest::newRow("Ctrl+C") << int(SignalWatcher::Interrupt) << 130 << false;
    QTest::newRow("SIGTERM of timeout, systemd, a shutdown") << int(SignalWatcher::Terminate) << 143 << false;
    QTest::newRow("SIGHUP of a closed session") << int(SignalWatcher::HangUp) << 129 << false;
    QTest::newRow("SIGHUP under nohup stays ignored") << int(SignalWatcher::Terminate) << 143 << true;
}

// The server sends part of the feed and then nothing: only the signal can
// end the wait. The run stops as cleanly as after a failed step: the
// download and the program's temporary folder go with it.
void TestCli::signalsStopStalledDownload()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX signals, FIFOs and /dev files: the Linux suite runs it");
#else
    QFETCH(int, signalNumber);
    QFETCH(int, status);
    QFETCH(bool, nohup);
    HttpTestServer server;
    HttpTestServer::Response slow = CsvAnswer(200, kDataFeed);
    slow.hang = true;
    server.Set("/slow.csv", slow);
    QDir temporary(Path(QStringLiteral("tmp")));
    QVERIFY(temporary.mkpath(QStringLiteral(".")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());

    QProcess process;
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.setWorkingDirectory(m_dir->path());
    process.setProcessEnvironment(environment);
    if (nohup)
        std::signal(SIGHUP, SIG_IGN); // the program inherits it
    process.start(QStringLiteral(FIDMORA_CLI),
                  {"--add-url", server.Url(QStringLiteral("/slow.csv")), "--summary", "--save", "out.csv"});
    std::signal(SIGHUP, SIG_DFL);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.Hits("/slow.csv") > 0, kRunTimeout);
    const QStringList ours{QStringLiteral("fidmora-*")};
    QCOMPARE(temporary.entryList(ours, QDir::Dirs).size(), 1);
    // A hang-up it ignores comes first: had it counted, the status would be 129.
    if (nohup)
        QCOMPARE(::kill(pid_t(process.processId()), SIGHUP), 0);
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    QVERIFY(finished.wait(kRunTimeout));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFileInfo::exists(Path("out.csv")));
    QCOMPARE(temporary.entryList(ours, QDir::Dirs), QStringList());
    const QString log = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(log.contains(QStringLiteral("Прервано")), qPrintable(log));
#endif
}

void TestCli::summaryThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("a full disk") << false;
    QTest::newRow("a reader that went away") << true;
}

// A script that reads the figures must not get none with exit status 0.
void TestCli::summaryThatCannotBeWritten()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX signals, FIFOs and /dev files: the Linux suite runs it");
#else
    QFETCH(bool, pipe);
    if (!pipe && !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    // The feed comes from this thread's server, so the summary is written
    // only after the pipe lost its reader.
    HttpTestServer server;
    server.Set("/data.csv", CsvAnswer(200, kDataFeed));
    QString target = QStringLiteral("/dev/full");
    int reader = -1;
    if (pipe) {
        target = Path(QStringLiteral("out.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        reader = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
    }
    QProcess process;
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.setStandardOutputFile(target);
    process.start(QStringLiteral(FIDMORA_CLI), {"--add-url", server.Url(QStringLiteral("/data.csv")), "--summary"});
    QVERIFY(process.waitForStarted());
    if (reader >= 0)
        ::close(reader);
    QVERIFY(finished.wait(kRunTimeout));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(log.contains(QStringLiteral("«--summary» не выполнен: не удалось вывести итоги")), qPrintable(log));
#endif
}

void TestCli::secretsStayOutOfTheLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    QTest::newRow("a feed address that fails") << QStringList{"--add-url", "http://feeds:s3cret@HOST/gone.csv"} << 1
                                               << "«--add-url http://feeds:***@127.0.0.1";
    QTest::newRow("the same, quiet") << QStringList{"--quiet", "--add-url", "http://feeds:s3cret@HOST/gone.csv"} << 1
                                     << "«--add-url http://feeds:***@127.0.0.1";
    QTest::newRow("an offer's feed that fails") << QStringList{"--project", "p.fdm", "--load-offers"} << 1
                                                << "оффер «Shop» (http://feeds:***@127.0.0.1";
    QTest::newRow("a site with its password")
            << QStringList{"--site", "https://admin:s3cret@shop.example/", "--add-site"} << 2 << "FIDMORA_SITE_PASSWORD";
    QTest::newRow("a site without its scheme") << QStringList{"--site", "admin:s3cret@shop.example", "--add-site"} << 2
                                               << "FIDMORA_SITE_PASSWORD";
}

// A password written into an address never reaches the log, which a
// scheduled run keeps, even in the lines printed with --quiet.
void TestCli::secretsStayOutOfTheLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);

    HttpTestServer server;
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    for (QString &argument : arguments)
        argument.replace(QLatin1String("HOST"), host);
    Write(QStringLiteral("p.fdm"),
          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><offers><offer url=\"\" prefix=\"\" "
                         "name=\"Shop\"><export autoload=\"false\" format=\"\">"
                         "<![CDATA[http://feeds:s3cret@%1/gone.csv]]></export></offer></offers></settings>\n")
                  .arg(host)
                  .toUtf8());
    QByteArray out;
    QByteArray err;
    QCOMPARE(Run(arguments, &out, &err), status);
    QVERIFY2(QString::fromUtf8(err).contains(said), err.constData());
    QVERIFY2(!err.contains("s3cret") && !out.contains("s3cret"), err.constData());
}

void TestCli::languageOfMessages_data()
{
    QTest::addColumn<QByteArray>("locale");    // LC_ALL
    QTest::addColumn<QByteArray>("languages"); // LANGUAGE
    QTest::addColumn<QByteArray>("chosen");    // in the window's View menu
    QTest::addColumn<bool>("english");

    QTest::newRow("C") << QByteArray("C") << QByteArray() << QByteArray() << false;
    QTest::newRow("POSIX") << QByteArray("POSIX") << QByteArray() << QByteArray() << false;
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << QByteArray() << QByteArray() << false;
    QTest::newRow("Russian") << QByteArray("ru_RU.UTF-8") << QByteArray() << QByteArray() << false;
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << QByteArray() << QByteArray() << false;
    QTest::newRow("English") << QByteArray("en_US.UTF-8") << QByteArray() << QByteArray() << true;
    QTest::newRow("British") << QByteArray("en_GB.UTF-8") << QByteArray() << QByteArray() << true;
    QTest::newRow("Russian first of the languages") << QByteArray("en_US.UTF-8") << QByteArray("ru:en")
                                                    << QByteArray() << false;
    QTest::newRow("English chosen") << QByteArray("ru_RU.UTF-8") << QByteArray() << QByteArray("en") << true;
    QTest::newRow("Russian chosen") << QByteArray("en_US.UTF-8") << QByteArray() << QByteArray("ru") << false;
}

void TestCli::languageOfMessages()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, languages);
    QFETCH(QByteArray, chosen);
    QFETCH(bool, english);
#ifdef Q_OS_WIN
    QSKIP("Windows gives the language of the user's own settings, not of LC_ALL or LANGUAGE, and keeps the "
          "choice in the registry: the Linux suite runs this; under Wine the whole suite reads Russian messages");
#endif

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    if (!languages.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(languages));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    if (!chosen.isEmpty()) {
        QVERIFY(QDir().mkpath(Path(QStringLiteral("config/fidmora"))));
        Write(QStringLiteral("config/fidmora/fidmora.conf"), "[interface]\nlanguage=" + chosen + "\n");
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FIDMORA_CLI), {"--add", "missing.csv"});
    QVERIFY(process.waitForFinished(kRunTimeout));
    QCOMPARE(process.exitCode(), 1);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    const QString expected = english ? QStringLiteral("File missing.csv not found")
                                     : QStringLiteral("Файл missing.csv не найден");
    QVERIFY2(log.contains(expected), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestCli)
void TestCli::siteSteps()
{
    PhpSite site;
    START_PHP_SITE(site);
    const QString data = WriteFeeds();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIDMORA_SITE_LOGIN"), QString::fromUtf8(PhpSite::kLogin));
    environment.insert(QStringLiteral("FIDMORA_SITE_PASSWORD"), QString::fromUtf8(PhpSite::kPassword));

    QByteArray out;
    QByteArray err;
    QCOMPARE(Run({"--add", data, "--site", site.Host(), "--save-site"}, &out, &err, environment), 0);
    // The site now holds the feed: read back as base, nothing is left to change.
    QCOMPARE(Run({"--add", data, "--site", site.Host(), "--add-base-site", "--summary"}, &out, &err, environment), 0);
    QCOMPARE(out, SummaryText({2, 1, 0, 0, 0, 0, 0}));
    QCOMPARE(Run({"--site", site.Host(), "--add-site", "--summary"}, &out, &err, environment), 0);
    QCOMPARE(out, SummaryText({1, 1, 3, 5, 5, 0, 0}));
    // A site read as base is remembered without its password, and read
    // again with the environment's.
    QCOMPARE(Run({"--add", data, "--site", site.Host(), "--add-base-site", "--save-project", "remembered.fdm"}, &out,
                 &err, environment),
             0);
    const QByteArray remembered = Read(Path("remembered.fdm"));
    QVERIFY(remembered.contains("kind=\"site\"") && !remembered.contains(PhpSite::kPassword));
    QCOMPARE(Run({"--project", "remembered.fdm", "--load-sources", "--summary"}, &out, &err, environment), 0);
    QCOMPARE(out, SummaryText({2, 1, 0, 0, 0, 0, 0}));

    // Without --site the project's site; the environment's password wins
    // over the project's, and is never printed.
    const QString project = Write(QStringLiteral("site.fdm"),
                                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><options>"
                                                 "<export><modx><host val=\"%1\"/><login val=\"admin\"/>"
                                                 "<password val=\"project-secret\"/></modx></export>"
                                                 "</options><offers/></settings>\n")
                                          .arg(site.Host())
                                          .toUtf8());
    environment.insert(QStringLiteral("FIDMORA_SITE_PASSWORD"), QStringLiteral("wrong-secret"));
    QCOMPARE(Run({"--project", project, "--add-site"}, &out, &err, environment), 1);
    QVERIFY2(err.contains("не принял вход"), err.constData());
    QVERIFY(!err.contains("wrong-secret") && !err.contains("project-secret"));
    environment.remove(QStringLiteral("FIDMORA_SITE_PASSWORD"));
    QCOMPARE(Run({"--project", project, "--add-site", "--summary"}, &out, &err, environment), 1);
    QVERIFY2(err.contains("не принял вход"), err.constData());

    QCOMPARE(Run({"--add-site"}, &out, &err, environment), 1);
    QVERIFY2(err.contains("не задан сайт"), err.constData());
}

#include "tst_cli.moc"
