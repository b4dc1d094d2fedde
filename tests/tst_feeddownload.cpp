#include <atomic>
#include <memory>

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "admitadrelay.h"
#include "catmodel.h"
#include "feeddownload.h"
#include "feedfile.h"
#include "ftptestservers.h"
#include "good.h"
#include "httptestserver.h"
#include "model.h"
#include "modxmanager.h"
#include "recordingprogress.h"
#include "replywatchdog.h"

namespace {

// Stands in for the progress dialog: a cancel makes Report answer false and
// quits the event loop handed over, as the dialog's Cancel button does.
class CancellableProgress final : public IProgress
{
public:
    virtual ~CancellableProgress() = default;
    bool Report(int, int, const QString &msg) override
    {
        messages << msg;
        return !cancelled;
    }
    void BindEventLoop(QEventLoop *loop) override { m_loop = loop; }
    void Cancel()
    {
        cancelled = true;
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
    }
    std::atomic<bool> cancelled{false};
    QStringList messages;

private:
    QPointer<QEventLoop> m_loop;
};

const QByteArray kFeed = "name;url;categoryId\r\nСапоги;u1;Обувь\r\nТуфли;u2;Обувь\r\n";
// The feed of one shop, whatever the name of the file it lands in: the
// base of the download faults holds the same two goods.
const QByteArray kShopFeed = "name;url;categoryId;advcampaign_name\r\nСапоги;u1;Обувь;Shop\r\nТуфли;u2;Обувь;Shop\r\n";

// Paths of the test's web server and what each answers; "/feed" is the
// address asked for.
using Routes = QList<QPair<QByteArray, HttpTestServer::Response>>;

// Limits short enough for the stalls to strike within a second or two,
// with room to spare for the answers that must not be taken for stalls.
ReplyWatchdog::Limits ShortLimits()
{
    ReplyWatchdog::Limits limits;
    limits.answerMs = 1000;
    limits.stallMs = 1000;
    limits.rateWindowMs = 2000;
    limits.rateBytes = 1024;
    limits.wholeMs = 3000; // what only the exchanges with a site and the relay obey
    return limits;
}

HttpTestServer::Response Ok(const QByteArray &body, const QByteArray &disposition = QByteArray())
{
    HttpTestServer::Response response;
    response.body = body;
    if (!disposition.isEmpty())
        response.headers << qMakePair(QByteArray("Content-Disposition"), disposition);
    return response;
}

QString UniqueName()
{
    return QStringLiteral("fidmora-test-%1.csv").arg(QRandomGenerator::global()->generate());
}

// The model's own temporary folder, where its downloads go.
QString DownloadFolder(Model &model)
{
    return QFileInfo(model.TemporaryPath(QStringLiteral("probe"), QString())).absolutePath();
}

// Files in that folder but its owner mark.
QStringList Leftovers(Model &model)
{
    QStringList files = QDir(DownloadFolder(model)).entryList(QDir::Files);
    files.removeAll(QStringLiteral("owner.pid"));
    return files;
}

} // namespace

Q_DECLARE_METATYPE(Routes)
Q_DECLARE_METATYPE(HttpTestServer::Response)

class TestFeedDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void downloadsAndLoads();
    void fileNames_data();
    void fileNames();
    void downloadFaults_data();
    void downloadFaults();
    void redirectRules_data();
    void redirectRules();
    void exchangeWaitsAreBounded_data();
    void exchangeWaitsAreBounded();
    void cancelBeforeAndDuring();
    void largeBody();
    void loadAllOffersStopsAtFirstFailure();
    void loadOfferOnceAndReload();
    void refusedAddresses_data();
    void refusedAddresses();
    void passwordIsNeverShown();
    void ftpFeeds_data();
    void ftpFeeds();
    void unloadDropsTheWholeFeed();
    void deleteOffers();

private:
    // Runs fidmora-cli in dir to its end while this thread serves the web server.
    int RunCli(const QStringList &arguments, const QString &dir, QByteArray *out, QByteArray *err) const;

    QStringList m_created;
    std::unique_ptr<HttpTestServer> m_server;
    QTemporaryDir m_ftpRoot;
    FtpTestServers::PyFtpd m_ftp;
    QString m_ftpProblem; // why there is no FTP server, if there is none
    QTemporaryDir m_config; // the settings folder of the command line's runs
};

void TestFeedDownload::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    m_server = std::make_unique<HttpTestServer>();
    QVERIFY(m_server->isListening());
    QVERIFY(m_ftpRoot.isValid() && m_config.isValid());
    WriteBytes(QDir(m_ftpRoot.path()), QStringLiteral("feed.csv"), kShopFeed);
    WriteBytes(QDir(m_ftpRoot.path()), QStringLiteral("page.csv"), "\r\n<!DOCTYPE html><p>Фид переехал</p>");
    m_ftpProblem = m_ftp.Start(m_ftpRoot.path(), QStringLiteral("feeder"), QStringLiteral("s3cret"));
}

void TestFeedDownload::init()
{
    ReplyWatchdog::SetDefaults(ShortLimits());
}

void TestFeedDownload::cleanup()
{
    for (const QString &path : qAsConst(m_created))
        QFile::remove(path);
    m_created.clear();
}

void TestFeedDownload::downloadsAndLoads()
{
    HttpTestServer server;
    server.Set("/feed", Ok(kFeed));
    Model model;
    QString file;
    RecordingProgress progress;
    QVERIFY(model.AddUrl(server.Url("/feed"), false, &progress, &file));
    QCOMPARE(progress.reports.first(), QStringLiteral("0/0 Загрузка файла ") + server.Url("/feed"));
    QCOMPARE(QFileInfo(file).absolutePath(), DownloadFolder(model));
    QVERIFY(QFileInfo(file).fileName().startsWith(QLatin1String("127_0_0_1_")));
    QVERIFY(file.endsWith(QLatin1String(".csv")));
    QCOMPARE(ReadBytes(file), kFeed);
    QCOMPARE(model.Root().GoodCount(true), 2);
    QCOMPARE(model.Sources().first().path, file);
}

void TestFeedDownload::fileNames_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("name"); // empty: named after the host
    const QString unique = UniqueName();
    QTest::newRow("attachment with a name") << ("attachment; filename=" + unique.toUtf8()) << unique;
    QTest::newRow("no blank after the semicolon") << ("attachment;filename=" + unique.toUtf8()) << QString();
#ifdef Q_OS_WIN
    // Windows takes no quotes in a name: they are mapped as in any name.
    QTest::newRow("quoted name keeps its quotes") << ("attachment; filename=\"" + unique.toUtf8() + "\"")
                                                 << "_" + unique + "_";
#else
    QTest::newRow("quoted name keeps its quotes") << ("attachment; filename=\"" + unique.toUtf8() + "\"")
                                                 << "\"" + unique + "\"";
#endif
    QTest::newRow("name holding an equals sign") << ("attachment; filename=a=" + unique.toUtf8()) << QString();
    QTest::newRow("path climbing out") << ("attachment; filename=../../" + unique.toUtf8()) << unique;
    QTest::newRow("windows path") << ("attachment; filename=C:\\feeds\\" + unique.toUtf8()) << unique;
    QTest::newRow("drive prefix") << ("attachment; filename=C:" + unique.toUtf8()) << unique;
    QTest::newRow("nothing usable") << QByteArray("attachment; filename=..") << QString();
    QTest::newRow("only a folder") << QByteArray("attachment; filename=/tmp/") << QString();
}

void TestFeedDownload::fileNames()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, name);
    HttpTestServer server;
    server.Set("/feed", Ok(kFeed, disposition));
    Model model;
    QString file;
    QVERIFY(model.AddUrl(server.Url("/feed"), false, nullptr, &file));
    QCOMPARE(QFileInfo(file).absolutePath(), DownloadFolder(model));
    if (name.isEmpty())
        QVERIFY2(QFileInfo(file).fileName().startsWith(QLatin1String("127_0_0_1_")), qPrintable(file));
    else
        QCOMPARE(QFileInfo(file).fileName(), name);

    // A second download of the same name never overwrites the first file,
    // which the goods already loaded still read.
    QString second;
    QVERIFY(model.AddUrl(server.Url("/feed"), false, nullptr, &second));
    QVERIFY(second != file);
    QCOMPARE(ReadBytes(file), kFeed);
}

int TestFeedDownload::RunCli(const QStringList &arguments, const QString &dir, QByteArray *out,
                             QByteArray *err) const
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // Russian messages, whatever the machine's language and whatever a
    // window chose on it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    process.start(QStringLiteral(FIDMORA_CLI), arguments);
    if (!process.waitForStarted() || !finished.wait(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *out = process.readAllStandardOutput();
    *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestFeedDownload::downloadFaults_data()
{
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<QString>("via");   // "url" (data), "base-url" or "offers"
    QTest::addColumn<QString>("error"); // empty: the feed loads
    QTest::addColumn<int>("requests");  // that the web server gets from the model
    // The command line too, for the rows that fail fast: it runs with the
    // full limits.
    QTest::addColumn<bool>("cli");

    const auto route = [](const QByteArray &path, const HttpTestServer::Response &response) {
        return qMakePair(path, response);
    };
    const QByteArray page = "<!DOCTYPE html>\n<html><body><form>Войдите</form></body></html>\n";

    Routes ten;
    const int statuses[] = {301, 302, 303, 307, 308};
    for (int i = 0; i < 10; ++i) {
        const QByteArray from = i == 0 ? QByteArray("/feed") : "/hop" + QByteArray::number(i);
        const QByteArray to = i == 9 ? QByteArray("/shop.csv") : "/hop" + QByteArray::number(i + 1);
        // Every other address whole, the others relative to the last.
        ten << route(from, HttpTestServer::Redirect(i % 2 ? m_server->Url(QString::fromLatin1(to)).toUtf8() : to,
                                                    statuses[i % 5]));
    }
    ten << route("/shop.csv", HttpTestServer::Ok(kShopFeed, "text/csv"));
    QTest::newRow("ten redirects are followed") << ten << "url" << "" << 11 << true;
    QTest::newRow("a redirect loop ends after ten")
            << Routes{route("/feed", HttpTestServer::Redirect("/feed"))} << "url" << "больше 10 перенаправлений" << 11
            << true;
    QTest::newRow("a redirect to a local file")
            << Routes{route("/feed", HttpTestServer::Redirect("file:///etc/passwd"))} << "url"
            << "перенаправление на file:///etc/passwd, а фиды загружаются только по http, https и ftp" << 1 << false;
    QTest::newRow("a redirect to ftp is followed")
            << Routes{route("/feed", HttpTestServer::Redirect(
                                             QStringLiteral("ftp://feeder:s3cret@127.0.0.1:%1/feed.csv")
                                                     .arg(m_ftp.Port())
                                                     .toUtf8()))}
            << "url" << "" << 1 << false;
    QTest::newRow("302 to a login page, for an offer")
            << Routes{route("/feed", HttpTestServer::Redirect("/login")),
                      route("/login", HttpTestServer::Ok(page, "text/html; charset=UTF-8"))}
            << "offers" << "сервер вернул веб-страницу, а не фид: " + m_server->Url("/login") << 2 << true;
    QTest::newRow("302 with a short page and nowhere to go")
            << Routes{route("/feed", HttpTestServer::Status(302, "Found", page))} << "url"
            << "Сервер ответил 302 Found" << 1 << false;
    QTest::newRow("a page known by its type")
            << Routes{route("/feed", HttpTestServer::Ok("<p>Фид переехал</p>", "Text/HTML"))} << "url"
            << "сервер вернул веб-страницу, а не фид" << 1 << false;
    QTest::newRow("a page known by its start, after a BOM and white space, as the base")
            << Routes{route("/feed", HttpTestServer::Ok("\xEF\xBB\xBF \r\n\t<!doctype HTML>" + page,
                                                        "application/octet-stream"))}
            << "base-url" << "сервер вернул веб-страницу, а не фид" << 1 << true;
    QTest::newRow("a page opening with <HTML>")
            << Routes{route("/feed", HttpTestServer::Ok("\n\n<HTML><BODY>Wi-Fi</BODY></HTML>"))} << "url"
            << "сервер вернул веб-страницу, а не фид" << 1 << false;
    QTest::newRow("a feed with a BOM is a feed")
            << Routes{route("/feed", HttpTestServer::Ok("\xEF\xBB\xBF" + kShopFeed))} << "url" << "" << 1 << false;
    QTest::newRow("not found") << Routes{route("/feed", HttpTestServer::Status(404, "Not Found", "no feed"))}
                               << "url" << "Сервер ответил 404 Not Found на запрос " + m_server->Url("/feed")
                               << 1 << false;
    QTest::newRow("server error") << Routes{route("/feed", HttpTestServer::Status(500, "Error", "oops"))}
                                  << "url" << "Сервер ответил 500" << 1 << false;
    HttpTestServer::Response cut = HttpTestServer::Ok(kShopFeed);
    cut.sendBytes = 30;
    // Told plainly first.
    QTest::newRow("a body cut short")
            << Routes{route("/feed", cut)} << "url" << "Соединение разорвано во время передачи" << 1 << true;
    QTest::newRow("silence before the headers")
            << Routes{route("/feed", HttpTestServer::Silent())} << "url" << "нет ответа 1 с" << 1 << false;
    HttpTestServer::Response hang = HttpTestServer::Ok(kShopFeed);
    hang.hang = true;
    QTest::newRow("headers, then silence")
            << Routes{route("/feed", hang)} << "url" << "загрузка остановилась: ни одного байта за 1 с" << 1
            << false;
    QTest::newRow("a byte at a time")
            << Routes{route("/feed", HttpTestServer::Drip(kShopFeed, 1, 200))} << "url"
            << "загрузка остановилась: меньше 1 КБ за 2 с" << 1 << false;
    // Many Russian shops still publish windows-1251: the feed is read as
    // text, and its goods match their base in UTF-8.
    QTest::newRow("a windows-1251 feed")
            << Routes{route("/feed", HttpTestServer::Ok("name;url;categoryId;advcampaign_name\r\n"
                                                        "\xD1\xE0\xEF\xEE\xE3\xE8;u1;\xCE\xE1\xF3\xE2\xFC;Shop\r\n"
                                                        "\xD2\xF3\xF4\xEB\xE8;u2;\xCE\xE1\xF3\xE2\xFC;Shop\r\n",
                                                        "text/csv; charset=windows-1251"))}
            << "url" << "" << 1 << true;
    // Slow, but well above the rate for four seconds: no stall, and no
    // whole-request limit for a feed.
    QByteArray slow = kShopFeed;
    slow.insert(slow.indexOf("Туфли") + int(strlen("Туфли")), QByteArray(40000, 'x'));
    QTest::newRow("slow but steady")
            << Routes{route("/feed", HttpTestServer::Drip(slow, 1024, 100))} << "url" << "" << 1 << false;
}

void TestFeedDownload::downloadFaults()
{
    QFETCH(Routes, routes);
    QFETCH(QString, via);
    QFETCH(QString, error);
    QFETCH(int, requests);
    QFETCH(bool, cli);
    if (QByteArray(QTest::currentDataTag()).contains("ftp") && !m_ftpProblem.isEmpty())
        QSKIP(qPrintable(m_ftpProblem));
    for (const auto &route : qAsConst(routes))
        m_server->Set(route.first, route.second);
    const QString url = m_server->Url(QStringLiteral("/feed"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = WriteBytes(QDir(dir.path()), QStringLiteral("data.csv"), kShopFeed);
    const QString base = WriteBytes(QDir(dir.path()), QStringLiteral("base.csv"), kShopFeed);

    // The model, as the window drives it: a failed step changes nothing.
    {
        Model model;
        if (via == QLatin1String("base-url"))
            QVERIFY(model.AddFile(data));
        const int goodsBefore = model.Root().GoodCount(true);
        const int sourcesBefore = model.Sources().size();
        const int hitsBefore = m_server->TotalHits();
        bool ok;
        if (via == QLatin1String("offers")) {
            model.FindOrCreateOffer("Shop")->exportUrl = url;
            ok = model.LoadAllOffers();
        } else {
            ok = model.AddUrl(url, via == QLatin1String("base-url"));
        }
        QVERIFY2(ok == error.isEmpty(), qPrintable(model.LastError()));
        QCOMPARE(m_server->TotalHits() - hitsBefore, requests);
        if (ok) {
            QCOMPARE(model.Root().GoodCount(true), 2);
            if (QByteArray(QTest::currentDataTag()).contains("windows-1251"))
                QVERIFY2(model.Warnings().join('\n').contains(QString::fromUtf8("перекодирован в UTF-8")),
                         qPrintable(model.Warnings().join('\n')));
            QVERIFY(model.AddFile(base, true));
        } else {
            QVERIFY2(model.LastError().contains(error), qPrintable(model.LastError()));
            QVERIFY(!model.LastError().contains(QLatin1String("s3cret")));
            QCOMPARE(Leftovers(model), QStringList());
            QCOMPARE(model.Sources().size(), sourcesBefore);
            QCOMPARE(model.Root().GoodCount(true), goodsBefore);
        }
        QCOMPARE(model.DeletedShare(nullptr).deleted, qint64(0));
    }
    if (!cli)
        return;

    // The command line stops at the failed step: the export that the site
    // imports stays as it was.
    const QByteArray old = "name;url;categoryId;status\r\nold;u0;X;+\r\n";
    const QString out = WriteBytes(QDir(dir.path()), QStringLiteral("out.csv"), old);
    QStringList arguments;
    if (via == QLatin1String("url")) {
        arguments << "--add-url" << url << "--add-base" << base;
    } else if (via == QLatin1String("base-url")) {
        arguments << "--add" << data << "--add-base-url" << url;
    } else {
        const QString project = WriteBytes(
                QDir(dir.path()), QStringLiteral("shop.fdm"),
                QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><offers>\n"
                               "<offer url=\"\" prefix=\"\" name=\"Shop\"><export autoload=\"false\" "
                               "format=\"\"><![CDATA[%1]]></export></offer>\n</offers></settings>\n")
                        .arg(url)
                        .toUtf8());
        arguments << "--project" << project << "--load-offers" << "--add-base" << base;
    }
    arguments << "--save" << out << "--summary";
    QByteArray stdOut;
    QByteArray stdErr;
    QCOMPARE(RunCli(arguments, dir.path(), &stdOut, &stdErr), error.isEmpty() ? 0 : 1);
    if (error.isEmpty()) {
        QVERIFY2(stdOut.contains("\ndeleted 0\n"), stdOut.constData());
        QVERIFY(ReadBytes(out) != old);
    } else {
        QVERIFY2(QString::fromUtf8(stdErr).contains(error), stdErr.constData());
        QCOMPARE(stdOut, QByteArray());
        QCOMPARE(ReadBytes(out), old);
    }
}

void TestFeedDownload::redirectRules_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("refusal"); // empty: followed
    QTest::newRow("http to https") << "http://a.test/f" << "https://b.test/f" << "";
    QTest::newRow("http to ftp") << "http://a.test/f" << "ftp://b.test/f.csv" << "";
    QTest::newRow("https to https") << "https://a.test/f" << "https://b.test/f" << "";
    QTest::newRow("https down to http") << "https://a.test/f" << "http://b.test/f"
                                        << "перенаправление с https на незащищённый адрес http://b.test/f";
    QTest::newRow("https down to ftp, password hidden")
            << "https://a.test/f" << "ftp://u:pw@b.test/f.csv"
            << "перенаправление с https на незащищённый адрес ftp://u:***@b.test/f.csv";
    QTest::newRow("a script") << "http://a.test/f" << "javascript:alert(1)"
                              << "перенаправление на javascript:alert(1), а фиды загружаются только по http, https и ftp";
}

void TestFeedDownload::redirectRules()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, refusal);
    QCOMPARE(FeedDownload::RedirectRefusal(QUrl(from), QUrl(to)), refusal);
}

void TestFeedDownload::exchangeWaitsAreBounded_data()
{
    QTest::addColumn<bool>("site"); // the site exchange; else the Admitad relay
    QTest::addColumn<HttpTestServer::Response>("answer");
    QTest::addColumn<QString>("error");

    HttpTestServer::Response hang = HttpTestServer::Ok(QByteArray(1000, ' '));
    hang.hang = true;
    // Steady, well above the rate, but longer than the whole request may take.
    const HttpTestServer::Response endless = HttpTestServer::Drip(QByteArray(1 << 20, ' '), 1024, 100);
    for (const bool site : {true, false}) {
        const auto row = [site](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(site ? "site: " : "relay: ") + QLatin1String(name)));
        };
        row("silence") << site << HttpTestServer::Silent() << "нет ответа 1 с";
        row("headers, then silence")
                << site << hang << "загрузка остановилась: ни одного байта за 1 с";
        row("a byte at a time") << site << HttpTestServer::Drip(QByteArray(100, ' '), 1, 200)
                                << "загрузка остановилась: меньше 1 КБ за 2 с";
        row("too long in all") << site << endless << "запрос не завершился за 3 с";
    }
}

void TestFeedDownload::exchangeWaitsAreBounded()
{
    QFETCH(bool, site);
    QFETCH(HttpTestServer::Response, answer);
    QFETCH(QString, error);
    QString text;
    if (site) {
        m_server->Set("/site?exchange", answer);
        ModxManager manager(m_server->Url(QStringLiteral("/site?exchange")), QStringLiteral("admin"),
                            QStringLiteral("secret"));
        QVERIFY(!manager.Connect(nullptr));
        text = manager.ErrorText();
    } else {
        m_server->Set("/relay/adcode.php/?getstate", answer);
        AdmitadRelay relay(m_server->Url(QStringLiteral("/relay")));
        QString address;
        QCOMPARE(relay.RequestAuthorisation(nullptr, &address), AdmitadRelay::Answer::Unavailable);
        text = relay.ErrorText();
    }
    QVERIFY2(text.contains(error), qPrintable(text));
}

void TestFeedDownload::cancelBeforeAndDuring()
{
    HttpTestServer server;
    server.Set("/feed", Ok(kFeed));
    Model model;
    RecordingProgress refuse(1);
    QVERIFY(!model.AddUrl(server.Url("/feed"), false, &refuse));
    QCOMPARE(server.Hits("/feed"), 0);

    // With the full limits, only the cancel can end these waits so soon:
    // a stalled body, and a server that never answers.
    ReplyWatchdog::SetDefaults(ReplyWatchdog::Limits());
    const QString name = UniqueName();
    HttpTestServer::Response slow = Ok(QByteArray(100000, 'x'), "attachment; filename=" + name.toUtf8());
    slow.hang = true;
    server.Set("/slow", slow);
    server.Set("/silent", HttpTestServer::Silent());
    for (const char *path : {"/slow", "/silent"}) {
        CancellableProgress progress;
        QTimer::singleShot(300, [&progress]() { progress.Cancel(); });
        QVERIFY(!model.AddUrl(server.Url(QLatin1String(path)), false, &progress));
        QCOMPARE(server.Hits(path), 1);
        QVERIFY2(model.LastError().contains(QStringLiteral("отменена")), qPrintable(model.LastError()));
        QCOMPARE(Leftovers(model), QStringList());
        QVERIFY(model.Sources().isEmpty());
    }
}

void TestFeedDownload::largeBody()
{
    QByteArray body = "name;url;categoryId\r\n";
    for (int i = 0; i < 60000; ++i)
        body.append("Товар " + QByteArray::number(i) + ";http://shop.example/" + QByteArray::number(i) + ";Раздел\r\n");
    HttpTestServer server;
    server.Set("/big", Ok(body));
    Model model;
    QString file;
    CancellableProgress progress;
    QVERIFY(model.AddUrl(server.Url("/big"), false, &progress, &file));
    QCOMPARE(QFileInfo(file).size(), qint64(body.size()));
    QCOMPARE(model.Root().GoodCount(true), 60000);
}

void TestFeedDownload::loadAllOffersStopsAtFirstFailure()
{
    HttpTestServer server;
    server.Set("/a", Ok("name;categoryId\r\na;A\r\n"));
    server.Set("/c", Ok("name;categoryId\r\nc;C\r\n"));
    Model model;
    model.FindOrCreateOffer("no feed");
    Offer *a = model.FindOrCreateOffer("a");
    a->exportUrl = server.Url("/a");
    model.FindOrCreateOffer("b")->exportUrl = server.Url("/b");
    Offer *c = model.FindOrCreateOffer("c");
    c->exportUrl = server.Url("/c");
    QVERIFY(!model.LoadAllOffers());
    QVERIFY(a->exportLoaded);
    QCOMPARE(server.Hits("/a"), 1);
    QCOMPARE(server.Hits("/b"), 1);
    QCOMPARE(server.Hits("/c"), 0);
    QVERIFY(!c->exportLoaded);
    QVERIFY(model.LastError().contains("404"));
}

void TestFeedDownload::loadOfferOnceAndReload()
{
    HttpTestServer server;
    server.Set("/a", Ok("name;advcampaign_name;categoryId\r\nx;a;A\r\ny;a;B\r\n"));
    Model model;
    Offer *offer = model.FindOrCreateOffer("a");
    offer->exportUrl = server.Url("/a");
    QVERIFY(model.LoadOffer(offer));
    QVERIFY(model.LoadOffer(offer));
    QCOMPARE(server.Hits("/a"), 1);
    QCOMPARE(model.Root().GoodCount(true), 2);

    // After an edit the feed is loaded again from the file already downloaded.
    offer->exclude << CategoryRule::FromText("B");
    QVERIFY(model.ReloadOffer(offer));
    QCOMPARE(server.Hits("/a"), 1);
    QCOMPARE(model.Root().GoodCount(true), 1);
    QCOMPARE(model.Sources().size(), 1);
    // Loaded again, so a later load does not add the feed a second time.
    QVERIFY(offer->exportLoaded);
    QVERIFY(model.LoadOffer(offer));
    QCOMPARE(model.Root().GoodCount(true), 1);

    // Clearing the data removes the download; a reload then fetches it again.
    const QString file = offer->exportFile;
    QVERIFY(QFile::exists(file));
    model.Clear(true);
    QVERIFY(!QFile::exists(file));
    QVERIFY(model.ReloadOffer(offer));
    QCOMPARE(server.Hits("/a"), 2);
    QCOMPARE(model.Root().GoodCount(true), 1);

    // Deleting the offer removes its download; a download of no offer goes
    // with its source, and every download with the model.
    QVERIFY(model.DeleteOffer(offer));
    QVERIFY(model.AddUrl(server.Url("/a")));
    QCOMPARE(Leftovers(model).size(), 1);
    model.Clear(true);
    QCOMPARE(Leftovers(model), QStringList());
    QString kept;
    QString folder;
    {
        Model other;
        QVERIFY(other.AddUrl(server.Url("/a"), false, nullptr, &kept));
        folder = DownloadFolder(other);
    }
    QVERIFY(!QFileInfo::exists(folder));
}

void TestFeedDownload::refusedAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("a local file") << "file:///etc/passwd";
    QTest::newRow("no scheme, a path") << "/etc/passwd";
    QTest::newRow("data") << "data:text/plain,name;categoryId";
    QTest::newRow("no host") << "http:///feed.csv";
}

void TestFeedDownload::refusedAddresses()
{
    QFETCH(QString, url);
    Model model;
    QVERIFY(!model.AddUrl(url));
    QVERIFY2(model.LastError().contains(QStringLiteral("http, https и ftp")), qPrintable(model.LastError()));
    QVERIFY(model.Sources().isEmpty());

    // An offer's feed address from a project is no way round.
    Offer *offer = model.FindOrCreateOffer("shop");
    offer->exportUrl = url;
    QVERIFY(!model.LoadOffer(offer));
    QVERIFY(model.Sources().isEmpty());
}

void TestFeedDownload::passwordIsNeverShown()
{
    // Nothing listens there: the failure's text and every report must keep
    // the password to themselves.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Model model;
    RecordingProgress progress;
    QVERIFY(!model.AddUrl(QStringLiteral("ftp://shop:s3cret@127.0.0.1:%1/feed.csv").arg(port), false, &progress));
    QVERIFY(!model.LastError().isEmpty());
    QVERIFY(!model.LastError().contains(QStringLiteral("s3cret")));
    QVERIFY2(model.LastError().startsWith(QStringLiteral("Сервер не отвечает на порту %1\n\n").arg(port)),
             qPrintable(model.LastError()));
    QVERIFY(!progress.reports.join(QLatin1Char('\n')).contains(QStringLiteral("s3cret")));
    QVERIFY(progress.reports.first().contains(QStringLiteral("shop:***@127.0.0.1")));
}

void TestFeedDownload::ftpFeeds_data()
{
    // FTP goes through libcurl on every build (Qt 6's network layer has none).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error"); // empty when the feed loads
    QTest::newRow("a feed") << "feed.csv" << "s3cret" << "";
    QTest::newRow("a web page") << "page.csv" << "s3cret" << "сервер вернул веб-страницу, а не фид";
    QTest::newRow("a file that is not there") << "gone.csv" << "s3cret" << "Не удалось загрузить ftp://feeder:***@";
    QTest::newRow("a wrong password") << "feed.csv" << "wr0ng" << "Не удалось загрузить ftp://feeder:***@";
}

void TestFeedDownload::ftpFeeds()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, error);
    if (!m_ftpProblem.isEmpty())
        QSKIP(qPrintable(m_ftpProblem));
    Model model;
    RecordingProgress progress;
    const QString url = QStringLiteral("ftp://feeder:%1@127.0.0.1:%2/%3").arg(password).arg(m_ftp.Port()).arg(file);
    QCOMPARE(model.AddUrl(url, false, &progress), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(model.Root().GoodCount(true), 2);
        return;
    }
    QVERIFY2(model.LastError().contains(error), qPrintable(model.LastError()));
    QVERIFY(!QString(model.LastError() + progress.reports.join(QLatin1Char('\n'))).contains(password));
    QVERIFY(model.Sources().isEmpty());
}

void TestFeedDownload::unloadDropsTheWholeFeed()
{
    HttpTestServer server;
    server.Set("/mixed", Ok("name;advcampaign_name;categoryId\r\na;Main;A\r\nb;Other;B\r\n"));
    Model model;
    QVERIFY(model.AddFile(WriteFeed(QDir(QDir::tempPath()), UniqueName(), {"name;categoryId", "kept;K"})));
    m_created << model.Sources().first().path;
    Offer *main = model.FindOrCreateOffer("Main");
    main->exportUrl = server.Url("/mixed");
    QVERIFY(model.LoadOffer(main));
    QCOMPARE(model.Root().GoodCount(true), 3);
    RecordingProgress progress;
    QVERIFY(model.UnloadOffer(main, &progress));
    QCOMPARE(progress.reports, QStringList{"0/0 Удаление старых данных"});
    QCOMPARE(model.Root().GoodCount(true), 1); // the other offer's goods came from the same feed
    QCOMPARE(model.Sources().size(), 1);
    QVERIFY(!main->hasGoods && !main->exportLoaded);
    QVERIFY(main->priceInfo.IsEmpty());
    QVERIFY(QFile::exists(main->exportFile));
}

void TestFeedDownload::deleteOffers()
{
    Model model;
    QVERIFY(model.AddFile(WriteFeed(QDir(QDir::tempPath()), UniqueName(), {"name;advcampaign_name;categoryId",
                                                                          "a;WithGoods;A"})));
    m_created << model.Sources().first().path;
    Offer *shop = model.FindOrCreateOffer("Shop");
    shop->prefix = "shop.example";
    shop->url = "http://shop.example";
    model.IndexEditedOffer(shop);
    QCOMPARE(model.OfferIndex().size(), 4);

    RecordingProgress refuse(1);
    QVERIFY(!model.DeleteOffer(shop, &refuse));
    QCOMPARE(model.Offers().size(), 2);

    RecordingProgress progress;
    QVERIFY(model.DeleteOffer(shop, &progress));
    QCOMPARE(progress.reports, QStringList{"0/0 Удаление оффера"});
    QCOMPARE(model.OfferIndex().keys(), QStringList{"WithGoods"});
    QCOMPARE(model.Offers().size(), 1);

    model.FindOrCreateOffer("unused");
    model.FindOrCreateOffer("excluding")->exclude << CategoryRule::FromText("x");
    model.FindOrCreateOffer("renaming")->rename.insert(CategoryRule::FromText("x"), RenameTarget{"y", false});
    model.DeleteUnusedOffers();
    QStringList names;
    for (const Offer &offer : model.Offers())
        names << offer.name;
    QCOMPARE(names, (QStringList{"WithGoods", "excluding", "renaming"}));

    // Deleting an offer with goods takes its goods out of the catalogue.
    QVERIFY(model.DeleteOffer(model.OfferIndex().value("WithGoods")));
    QCOMPARE(model.Root().GoodCount(true), 0);
}

QTEST_GUILESS_MAIN(TestFeedDownload)
#include "tst_feeddownload.moc"
