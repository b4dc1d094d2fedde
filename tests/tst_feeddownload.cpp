#include <QDir>
#include <QEventLoop>
#include <QTcpServer>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>

#include "catmodel.h"
#include "feeddownload.h"
#include "feedfile.h"
#include "good.h"
#include "httptestserver.h"
#include "model.h"
#include "recordingprogress.h"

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

class TestFeedDownload : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void downloadsAndLoads();
    void fileNames_data();
    void fileNames();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void redirectIsNotFollowed();
    void cancelBeforeAndDuring();
    void largeBody();
    void loadAllOffersStopsAtFirstFailure();
    void loadOfferOnceAndReload();
    void refusedAddresses_data();
    void refusedAddresses();
    void passwordIsNeverShown();
    void unloadDropsTheWholeFeed();
    void deleteOffers();

private:
    QStringList m_created;
};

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
    QTest::newRow("quoted name keeps its quotes") << ("attachment; filename=\"" + unique.toUtf8() + "\"")
                                                 << "\"" + unique + "\"";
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

void TestFeedDownload::failuresLeaveNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("sendBytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("not found") << 404 << -1 << "404";
    QTest::newRow("server error") << 500 << -1 << "500";
    QTest::newRow("connection closed in the middle") << 200 << 10 << "";
}

void TestFeedDownload::failuresLeaveNoFile()
{
    QFETCH(int, status);
    QFETCH(int, sendBytes);
    QFETCH(QString, error);
    const QString name = UniqueName();
    HttpTestServer server;
    HttpTestServer::Response response = Ok(kFeed, "attachment; filename=" + name.toUtf8());
    response.status = status;
    response.reason = status == 200 ? "OK" : "Error";
    response.sendBytes = sendBytes;
    server.Set("/feed", response);
    Model model;
    QString file;
    QVERIFY(!model.AddUrl(server.Url("/feed"), false, nullptr, &file));
    QVERIFY(file.isEmpty());
    QCOMPARE(Leftovers(model), QStringList());
    QVERIFY2(model.LastError().contains(error), qPrintable(model.LastError()));
    QVERIFY(model.LastError().contains(server.Url("/feed")));
    QVERIFY(model.Sources().isEmpty());
}

void TestFeedDownload::redirectIsNotFollowed()
{
    HttpTestServer server;
    HttpTestServer::Response redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    redirect.headers << qMakePair(QByteArray("Location"), server.Url("/target").toUtf8());
    server.Set("/moved", redirect);
    server.Set("/target", Ok(kFeed));
    Model model;
    QString file;
    QVERIFY(!model.AddUrl(server.Url("/moved"), false, nullptr, &file));
    QCOMPARE(server.Hits("/moved"), 1);
    QCOMPARE(server.Hits("/target"), 0);
    QCOMPARE(ReadBytes(file), QByteArray()); // the redirect's own, empty body
}

void TestFeedDownload::cancelBeforeAndDuring()
{
    HttpTestServer server;
    server.Set("/feed", Ok(kFeed));
    Model model;
    RecordingProgress refuse(1);
    QVERIFY(!model.AddUrl(server.Url("/feed"), false, &refuse));
    QCOMPARE(server.Hits("/feed"), 0);

    const QString name = UniqueName();
    HttpTestServer::Response slow = Ok(QByteArray(100000, 'x'), "attachment; filename=" + name.toUtf8());
    slow.hang = true;
    server.Set("/slow", slow);
    CancellableProgress progress;
    QTimer::singleShot(300, [&progress]() { progress.Cancel(); });
    QVERIFY(!model.AddUrl(server.Url("/slow"), false, &progress));
    QCOMPARE(server.Hits("/slow"), 1);
    QCOMPARE(Leftovers(model), QStringList());
    QVERIFY(model.Sources().isEmpty());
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
    QVERIFY(!progress.reports.join(QLatin1Char('\n')).contains(QStringLiteral("s3cret")));
    QVERIFY(progress.reports.first().contains(QStringLiteral("shop:***@127.0.0.1")));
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
