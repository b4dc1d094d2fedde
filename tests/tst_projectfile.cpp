#include <QTemporaryDir>
#include <QtTest>

#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "badinput.h"
#include "feedfile.h"
#include "filter.h"
#include "filteroptions.h"
#include "model.h"
#include "platform.h"
#include "projectfile.h"

class TestProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void emptyProject();
    void roundTrip();
    void filterSectionLayout();
    void readingRules_data();
    void readingRules();
    void loadingTwiceAppendsLists();
    void listWithAnotherChildKeepsItsItems();
    void declaredEncodings_data();
    void declaredEncodings();
    void brokenFiles_data();
    void brokenFiles();
    void unwritablePlace();
    void passwordsKeepTheFilePrivate_data();
    void passwordsKeepTheFilePrivate();
    void strayCharactersStayReadable();
    void rememberedSources_data();
    void rememberedSources();
    void loadsAreRemembered();
    void sitesAreRememberedWithoutPasswords_data();
    void sitesAreRememberedWithoutPasswords();
    void usualSuspects_data();
    void usualSuspects();

private:
    QString Write(const QString &name, const QByteArray &bytes) { return WriteBytes(QDir(m_dir.path()), name, bytes); }
    QTemporaryDir m_dir;
};

void TestProjectFile::emptyProject()
{
    Model model;
    const QString path = m_dir.filePath("empty.fdm");
    QVERIFY(model.SaveProject(path));
    QCOMPARE(QString::fromUtf8(ReadBytes(path)).trimmed(),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n    <offers/>\n</settings>"));
    Model read;
    QVERIFY(read.LoadProject(path));
    QVERIFY(read.Offers().isEmpty());
}

void TestProjectFile::roundTrip()
{
    Model model;
    Offer *shop = model.FindOrCreateOffer("Магазин");
    shop->url = "http://shop.example";
    shop->prefix = "shop.example";
    shop->format = "csv";
    shop->autoload = true;
    shop->exportUrl = "http://feeds.example/get?a=1&b=]]>&c=\"q\"";
    shop->include << CategoryRule::FromText("?Обувь") << CategoryRule::FromText("!Обувь/Сапоги")
                  << CategoryRule::FromText("Сумки");
    shop->exclude << CategoryRule::FromText("Распродажа");
    shop->rename.insert(CategoryRule::FromText("Одежда"), RenameTarget{"Женская одежда", false});
    shop->rename.insert(CategoryRule::FromText("!Шапки"), RenameTarget{"Аксессуары", true});
    shop->includeOther = false;
    model.FindOrCreateOffer("Пустой");
    model.SetOption("export/modx/host", "site.example");
    model.SetOption("a/b", "1");
    model.SetOption("a/bc", "2");
    model.SetOption("a/b/c", "3");
    model.SetOption("filter/search", "");
    model.AppendArrayOption("filter/vendors", "Ecco");
    model.AppendArrayOption("filter/vendors", "Geox");
    model.SetArrayOption("filter/ghosts", {});

    const QString path = m_dir.filePath("project.fdm");
    QVERIFY(model.SaveProject(path));
    Model read;
    QVERIFY(read.LoadProject(path));

    QCOMPARE(read.Offers().size(), 2);
    const Offer &offer = read.Offers().first();
    QCOMPARE(offer.name, shop->name);
    QCOMPARE(offer.url, shop->url);
    QCOMPARE(offer.prefix, shop->prefix);
    QCOMPARE(offer.format, shop->format);
    QVERIFY(offer.autoload);
    QCOMPARE(offer.exportUrl, shop->exportUrl);
    // Include rules come back sorted by mode, then text.
    QCOMPARE(offer.include, (QList<CategoryRule>{CategoryRule::FromText("Сумки"), CategoryRule::FromText("!Обувь/Сапоги"),
                                                CategoryRule::FromText("?Обувь")}));
    QCOMPARE(offer.exclude, shop->exclude);
    QCOMPARE(offer.rename, shop->rename);
    QVERIFY(!offer.includeOther);
    QVERIFY(read.Offers().last().includeOther);
    // The site address was indexed twice, with and without "www.".
    QCOMPARE(read.OfferIndex().value("http://shop.example"), &read.Offers().first());
    QCOMPARE(read.OfferIndex().value("http://www.shop.example"), &read.Offers().first());
    QCOMPARE(read.OfferIndex().value("shop.example"), &read.Offers().first());

    QCOMPARE(read.Option("export/modx/host"), QStringLiteral("site.example"));
    QCOMPARE(read.Option("a/b"), QStringLiteral("1"));
    QCOMPARE(read.Option("a/bc"), QStringLiteral("2"));
    QCOMPARE(read.Option("a/b/c"), QStringLiteral("3"));
    QVERIFY(!read.Options().contains("filter/search")); // an empty value is not stored back
    QCOMPARE(read.ArrayOption("filter/vendors"), (QStringList{"Ecco", "Geox"}));
    QVERIFY(!read.ArrayOptions().contains("filter/ghosts"));

    // Saving what was read gives the same document.
    const QString again = m_dir.filePath("again.fdm");
    read.SetOption("filter/search", "");
    read.SetArrayOption("filter/ghosts", {});
    QVERIFY(read.SaveProject(again));
    QString first = QString::fromUtf8(ReadBytes(path));
    QString second = QString::fromUtf8(ReadBytes(again));
    // Only the include rules moved, into their sorted order.
    first.remove(QRegularExpression("<include>.*</include>", QRegularExpression::DotMatchesEverythingOption));
    second.remove(QRegularExpression("<include>.*</include>", QRegularExpression::DotMatchesEverythingOption));
    QCOMPARE(second, first);
}

void TestProjectFile::filterSectionLayout()
{
    Model model;
    QVERIFY(model.AddFile(WriteFeed(QDir(m_dir.path()), "shop.csv",
                                    {"name;vendor;categoryId", "a;Ecco;A/B", "b;Geox;C"})));
    Filter filter;
    filter.priceLow = 5;
    filter.priceHigh = 10;
    filter.searchText = "x";
    filter.vendors.insert(model.Vendors().Find("Ecco"));
    filter.uncheckedCategories.insert(model.Root().FindOrCreatePath("shop/A/B"));
    model.StoreFilter("filter", filter);
    const QString path = m_dir.filePath("filter.fdm");
    QVERIFY(model.SaveProject(path));
    const QString text = QString::fromUtf8(ReadBytes(path));
    const QString expected = QStringLiteral(
            "    <options>\n"
            "        <filter>\n"
            "            <discount val=\"false\"/>\n"
            "            <ghosts type=\"array\">\n"
            "                <item val=\"shop\"/>\n"
            "            </ghosts>\n"
            "            <price>\n"
            "                <high val=\"10\"/>\n"
            "                <low val=\"5\"/>\n"
            "            </price>\n"
            "            <search val=\"x\"/>\n"
            "            <unchecked type=\"array\">\n"
            "                <item val=\"shop/A/B\"/>\n"
            "            </unchecked>\n"
            "            <vendors type=\"array\">\n"
            "                <item val=\"Ecco\"/>\n"
            "            </vendors>\n"
            "        </filter>\n"
            "    </options>\n");
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY(text.contains("<!-- include or exclude -->"));

    Model read;
    QVERIFY(read.LoadProject(path));
    const Filter back = FilterOptions::Read(read, "filter");
    QCOMPARE(back.priceLow, 5);
    QCOMPARE(back.priceHigh, 10);
    QCOMPARE(back.uncheckedCategories.size(), 1);
    QVERIFY(read.Root().children.first()->ghost);
}

void TestProjectFile::readingRules_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");

    QTest::newRow("autoload must be exactly true")
            << QByteArray("<offers><offer name=\"S\"><export autoload=\"TRUE\" format=\"f\">u</export></offer></offers>")
            << "autoload" << "false";
    QTest::newRow("action other than exclude includes")
            << QByteArray("<offers><offer name=\"S\"><other action=\"\"/></offer></offers>") << "other" << "true";
    QTest::newRow("action exclude")
            << QByteArray("<offers><offer name=\"S\"><other action=\"exclude\"/></offer></offers>") << "other"
            << "false";
    QTest::newRow("rename without a target is dropped")
            << QByteArray("<offers><offer name=\"S\"><rename><category from=\"a\" to=\"\" merge=\"true\"/>"
                          "<category from=\"b\" to=\"B\" merge=\"yes\"/></rename></offer></offers>")
            << "rename" << "b->B:0";
    QTest::newRow("https address is indexed once")
            << QByteArray("<offers><offer name=\"S\" url=\"https://s.example\"/></offers>") << "keys"
            << "S https://s.example";
    QTest::newRow("www address is indexed once")
            << QByteArray("<offers><offer name=\"S\" url=\"http://www.s.example\"/></offers>") << "keys"
            << "S http://www.s.example";
    QTest::newRow("export text of the element")
            << QByteArray("<offers><offer name=\"S\"><export>  http://x/feed.csv  <!-- c --></export></offer></offers>")
            << "export" << "http://x/feed.csv";
    QTest::newRow("children of a nameless offer are ignored")
            << QByteArray("<offers><offer name=\"\"><include><category name=\"x\"/></include></offer></offers>")
            << "offers" << "0";
    QTest::newRow("item outside an array is a scalar")
            << QByteArray("<options><a><item val=\"1\"/></a></options>") << "option a/item" << "1";
    QTest::newRow("item after a scalar is a scalar")
            << QByteArray("<options><list type=\"array\"><item val=\"1\"/></list><b val=\"x\"><item val=\"2\"/></b>"
                          "</options>")
            << "option b/item" << "2";
    QTest::newRow("array items") << QByteArray("<options><list type=\"array\"><item val=\"1\"/><item val=\"\"/>"
                                               "<item val=\"3\"/></list></options>")
                                 << "array list" << "1,3";
    QTest::newRow("items of a list wherever they stand")
            << QByteArray("<options><list type=\"array\"><item val=\"1\"/><b val=\"x\"/><item val=\"2\"/></list>"
                          "</options>")
            << "array list" << "1,2";
    QTest::newRow("a list elsewhere leaves another key's item a scalar")
            << QByteArray("<options><a><list type=\"array\"><item val=\"1\"/></list></a><list><item val=\"2\"/>"
                          "</list></options>")
            << "option list/item" << "2";
    QTest::newRow("an element named like the options is not read")
            << QByteArray("<optionsX><a val=\"1\"/></optionsX>") << "option /a" << "";
    QTest::newRow("program section ignored")
            << QByteArray("<program><offers><offer name=\"S\"/></offers></program>") << "offers" << "0";
}

void TestProjectFile::readingRules()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    Model model;
    QVERIFY(model.LoadProject(Write("rules.fdm", "<?xml version=\"1.0\"?>\n<settings>" + body + "</settings>\n")));
    QString actual;
    const Offer *offer = model.Offers().isEmpty() ? nullptr : &model.Offers().first();
    if (check == QLatin1String("autoload")) {
        actual = offer->autoload ? "true" : "false";
    } else if (check == QLatin1String("other")) {
        actual = offer->includeOther ? "true" : "false";
    } else if (check == QLatin1String("rename")) {
        QStringList entries;
        for (auto it = offer->rename.constBegin(); it != offer->rename.constEnd(); ++it)
            entries << it.key().ToText() + "->" + it.value().to + ":" + QString::number(it.value().merge);
        actual = entries.join(',');
    } else if (check == QLatin1String("keys")) {
        actual = QStringList(model.OfferIndex().keys()).join(' ');
    } else if (check == QLatin1String("export")) {
        actual = offer->exportUrl;
    } else if (check == QLatin1String("offers")) {
        actual = QString::number(model.Offers().size());
    } else if (check.startsWith(QLatin1String("option "))) {
        actual = model.Option(check.mid(7));
    } else if (check.startsWith(QLatin1String("array "))) {
        actual = model.ArrayOption(check.mid(6)).join(',');
    }
    QCOMPARE(actual, expected);
}

void TestProjectFile::loadingTwiceAppendsLists()
{
    Model model;
    model.FindOrCreateOffer("S")->include << CategoryRule::FromText("x");
    model.AppendArrayOption("filter/vendors", "Ecco");
    model.SetOption("k", "v");
    const QString path = m_dir.filePath("twice.fdm");
    QVERIFY(model.SaveProject(path));
    Model read;
    QVERIFY(read.LoadProject(path));
    QVERIFY(read.LoadProject(path));
    QCOMPARE(read.ArrayOption("filter/vendors"), (QStringList{"Ecco", "Ecco"}));
    QCOMPARE(read.Option("k"), QStringLiteral("v"));
    QCOMPARE(read.Offers().size(), 1);
    QCOMPARE(read.Offers().first().include.size(), 2);
}

void TestProjectFile::listWithAnotherChildKeepsItsItems()
{
    // Found by fuzzing: "iteQ" sorts before "item", so the list's items were
    // written after the other child and read back as a scalar option.
    Model model;
    model.AppendArrayOption("filter/vendors", "Ecco");
    model.AppendArrayOption("filter/vendors", "Geox");
    model.SetOption("filter/vendors/iteQ", "x");
    const QString path = m_dir.filePath("list.fdm");
    QVERIFY(model.SaveProject(path));
    Model read;
    QVERIFY(read.LoadProject(path));
    QCOMPARE(read.ArrayOptions(), model.ArrayOptions());
    QCOMPARE(read.Options(), model.Options());
}

void TestProjectFile::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offers");
    QTest::addColumn<QString>("error");
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?>\n<settings><offers><offer name=\"A\"/>"
                                             "<offer name=\"B\"/><offer na")
                               << 0 << "строка 2";
    QTest::newRow("malformed in the middle")
            << QByteArray("<settings><offers><offer name=\"A\"/><offer name=\"B\"><</offer></offers></settings>") << 0
            << "столбец";
    QTest::newRow("another program's document")
            << QByteArray("<?xml version=\"1.0\"?>\n<project><offers><offer name=\"A\"/></offers></project>") << 0
            << "не является проектом";
    QTest::newRow("not xml at all") << QByteArray("id;name\n1;2\n") << 0 << "повреждён";
    QTest::newRow("empty file") << QByteArray() << 0 << "повреждён";
    QByteArray bomb("<?xml version=\"1.0\"?>\n<!DOCTYPE settings [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n");
    for (int i = 1; i < 12; ++i) {
        QByteArray refs;
        for (int j = 0; j < 10; ++j)
            refs += i == 1 ? QByteArray("&a;") : "&a" + QByteArray::number(i - 1) + ";";
        bomb += "<!ENTITY a" + QByteArray::number(i) + " \"" + refs + "\">\n";
    }
    bomb += "]>\n<settings><options><x val=\"&a11;\"/></options><offers><offer name=\"A\"/></offers></settings>\n";
    QTest::newRow("entity expansion bomb") << bomb << 0 << "сущност";
    // A declared encoding is read strictly: a project read half wrong would
    // be saved back wrong.
    QTest::newRow("an encoding nobody knows")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-nobody-knows\"?>\n<settings/>\n") << 0
            << "кодировка x-nobody-knows не поддерживается";
    QTest::newRow("a byte windows-1251 leaves undefined")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<settings><offers><offer name=\"\xC0\x98\"/>"
                          "</offers></settings>\n")
            << 0 << "байт 78 не в кодировке windows-1251";
}

void TestProjectFile::declaredEncodings_data()
{
    // Russian projects of other programs' days come in single-byte
    // encodings; the declaration says which, in any of its spellings.
    QTest::addColumn<QByteArray>("bytes");
    const QString body = QStringLiteral("\n<settings><offers><offer name=\"Магазин Ёлка\"/></offers></settings>\n");
    QTest::newRow("windows-1251")
            << BadInput::Encoded("WINDOWS-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + body);
    QTest::newRow("KOI8-R, single quotes, spaces around the sign")
            << BadInput::Encoded("KOI8-R", "<?xml version='1.0' encoding = 'koi8-r' standalone='yes'?>" + body);
    QTest::newRow("ISO-8859-5") << BadInput::Encoded("ISO-8859-5",
                                                     "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?>" + body);
    QTest::newRow("UTF-8 spelled utf8") << ("<?xml version=\"1.0\" encoding=\"utf8\"?>" + body).toUtf8();
    // Longer than a piece the conversion takes at a time.
    const QString many = QStringLiteral("<x val=\"Ёлка\"/>").repeated(20000);
    QTest::newRow("windows-1251 over many pieces")
            << BadInput::Encoded("WINDOWS-1251",
                                 "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<settings><options>" + many
                                         + "</options><offers><offer name=\"Магазин Ёлка\"/></offers></settings>");
}

void TestProjectFile::declaredEncodings()
{
    QFETCH(QByteArray, bytes);
    Model model;
    QVERIFY2(model.LoadProject(Write("encoded.fdm", bytes)), qPrintable(model.LastError()));
    QCOMPARE(model.Offers().size(), 1);
    QCOMPARE(model.Offers().first().name, QStringLiteral("Магазин Ёлка"));
}

void TestProjectFile::brokenFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offers);
    QFETCH(QString, error);
    if (!Platform::ConvertsEveryEncoding() && error.contains("windows-1251"))
        QSKIP("Windows' own windows-1251 gives byte 0x98 a character");
    Model model;
    model.FindOrCreateOffer("kept");
    QVERIFY(!model.LoadProject(Write("broken.fdm", bytes)));
    QCOMPARE(model.Offers().size(), offers + 1);
    QVERIFY2(model.LastError().contains(error), qPrintable(model.LastError()));
    QVERIFY(!model.Options().contains("x"));

    QVERIFY(!model.LoadProject(m_dir.filePath("missing.fdm")));
    QCOMPARE(model.Offers().size(), offers + 1);
}

void TestProjectFile::unwritablePlace()
{
    Model model;
    model.FindOrCreateOffer("S");
    QVERIFY(!model.SaveProject(m_dir.filePath("no/such/folder/p.fdm")));
    // A folder in the way of the file: the save fails and leaves it alone.
    QDir(m_dir.path()).mkdir("taken.fdm");
    QVERIFY(!model.SaveProject(m_dir.filePath("taken.fdm")));
    QVERIFY(QFileInfo(m_dir.filePath("taken.fdm")).isDir());
#ifdef Q_OS_UNIX
    // A device stays a device, a pipe a pipe.
    QString error;
    QVERIFY(!model.SaveProject("/dev/null", &error));
    QVERIFY(error.contains("не является обычным файлом"));
    QVERIFY(!QFileInfo("/dev/null").isFile());
    const QString fifo = m_dir.filePath("pipe.fdm");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!model.SaveProject(fifo));
    QVERIFY(!model.LoadProject(fifo)); // and is never opened, which would wait for a writer
    QVERIFY(!QFileInfo(fifo).isFile());
#endif
    // A good save replaces the file whole and leaves no stray files.
    const QString path = m_dir.filePath("whole.fdm");
    Write("whole.fdm", QByteArray(100000, 'x'));
    QVERIFY(model.SaveProject(path));
    QVERIFY(QFileInfo(path).size() < 1000);
    QCOMPARE(QDir(m_dir.path()).entryList({"whole*"}, QDir::Files), QStringList{"whole.fdm"});
}

void TestProjectFile::passwordsKeepTheFilePrivate_data()
{
    QTest::addColumn<QString>("key");     // an option, or "offer" for an offer's feed address
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("secret");
    QTest::newRow("no password") << "export/modx/host" << "shop.example" << false;
    QTest::newRow("site password") << "export/modx/password" << "s3cret" << true;
    QTest::newRow("upload password") << "export/ftp/password" << "s3cret" << true;
    QTest::newRow("empty password") << "export/modx/password" << "" << false;
    QTest::newRow("site typed with its password") << "export/modx/host" << "admin:s3cret@shop.example" << true;
    QTest::newRow("offer's feed with a password") << "offer" << "https://feeds:s3cret@cdn.example/f.csv" << true;
    QTest::newRow("offer's feed with a login only") << "offer" << "https://feeds@cdn.example/f.csv" << false;
    QTest::newRow("remembered address with a password") << "source" << "https://feeds:s3cret@cdn.example/f.csv"
                                                         << true;
}

// A project that holds a password is readable by its owner alone, also
// when it replaces a file that everyone could read; the others keep the
// mode they had.
void TestProjectFile::passwordsKeepTheFilePrivate()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, secret);

    Model model;
    if (key == QLatin1String("offer"))
        model.FindOrCreateOffer("Shop")->exportUrl = value;
    else if (key == QLatin1String("source"))
        model.SourceRecords().append(SourceRecord{SourceRecord::Url, false, value, QString()});
    else
        model.SetOption(key, value);
    const QString path = Write("p.fdm", "old");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
    QVERIFY(model.SaveProject(path));
#ifdef Q_OS_UNIX
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), secret ? 0600 : 0644);
    // A new file too.
    const QString fresh = m_dir.filePath("fresh.fdm");
    QFile::remove(fresh);
    QVERIFY(model.SaveProject(fresh));
    QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    if (secret)
        QCOMPARE(int(info.st_mode & 0777), 0600);
#else
    QSKIP("Windows keeps no mode bits: a file is guarded by its folder's access list");
#endif
}

void TestProjectFile::strayCharactersStayReadable()
{
    Model model;
    model.FindOrCreateOffer(QStringLiteral("Bad\x01name\x1F"))->include << CategoryRule::FromText("a\x02b");
    model.FindOrCreateOffer("After");
    // Halves of surrogate pairs come from documents in UTF-7; a whole pair stays.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    model.SetOption("filter/search", QStringLiteral("x\x0Bz") + QChar(0xD800) + "y" + pair + QChar(0xDC00));
    const QString path = m_dir.filePath("stray.fdm");
    QVERIFY(model.SaveProject(path));
    Model read;
    QVERIFY(read.LoadProject(path));
    QCOMPARE(read.Offers().size(), 2);
    QCOMPARE(read.Offers().first().name, QStringLiteral("Badname"));
    QCOMPARE(read.Offers().last().name, QStringLiteral("After"));
    QCOMPARE(read.Option("filter/search"), QStringLiteral("xzy") + pair);
}

void TestProjectFile::usualSuspects_data()
{
    using namespace BadInput;
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offers"); // offers read, or -1 for an error
    QTest::addColumn<QString>("error");

    const QByteArray two("<?xml version=\"1.0\"?>\n<settings>\n<offers>\n<offer name=\"A\" url=\"http://a.example\"/>\n"
                         "<offer name=\"B\"/>\n</offers>\n</settings>\n");
    QTest::newRow("empty") << int(Bytes) << QByteArray() << -1 << "повреждён";
    QTest::newRow("only the declaration") << int(Bytes) << QByteArray("<?xml version=\"1.0\"?>\n") << -1 << "повреждён";
    QTest::newRow("binary garbage with NUL bytes")
            << int(Bytes) << QByteArray("<settings>" + Garbage()) << -1 << "повреждён";
    QTest::newRow("invalid UTF-8") << int(Bytes) << QByteArray(two).replace("\"B\"", QByteArray("\"" + InvalidUtf8() + "\"")) << -1
            << "повреждён";
    QTest::newRow("a 50 MB line") << int(Bytes)
            << QByteArray(two).replace("\"B\"", QByteArray("\"" + LongText() + "\"")).replace('\n', ' ') << 2
            << "";
    QTest::newRow("unbalanced quote at the end") << int(Bytes) << two.left(two.lastIndexOf("name=\"") + 7) << -1
            << "повреждён";
    QTest::newRow("CR-only line ends") << int(Bytes) << QByteArray(two).replace('\n', '\r') << 2 << "";
    QTest::newRow("a BOM in the middle") << int(Bytes) << QByteArray(two).replace("\"B\"", QByteArray("\"" + Bom() + "B\"")) << 2
            << "";
    QByteArray many("<settings><offers>");
    for (int i = 0; i < 10000; ++i)
        many.append("<offer name=\"o" + QByteArray::number(i) + "\"/>");
    QTest::newRow("10,000 offers") << int(Bytes) << QByteArray(many + "</offers></settings>") << 10000 << "";
    QTest::newRow("a directory") << int(Folder) << QByteArray() << -1 << "не является обычным файлом";
    QTest::newRow("a FIFO") << int(Fifo) << QByteArray() << -1 << "не является обычным файлом";
    QTest::newRow("/dev/zero") << int(ZeroDevice) << QByteArray() << -1 << "не является обычным файлом";
}

void TestProjectFile::usualSuspects()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, offers);
    QFETCH(QString, error);
    const QString path = BadInput::Make(QDir(m_dir.path()), "suspect.fdm", kind, bytes);
    if (path.isEmpty())
        QSKIP("this system has no such thing (a FIFO, /dev/zero)");
    bytes.clear();
    Model model;
    QString why;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ProjectFile::Load(model, path, &why), offers >= 0);
    QVERIFY(timer.elapsed() < BadInput::kTimeLimitMs);
    if (offers < 0) {
        QVERIFY2(why.contains(error) && why.contains(QDir::toNativeSeparators(path)), qPrintable(why));
        QVERIFY(model.Offers().isEmpty());
    } else {
        QCOMPARE(model.Offers().size(), offers);
    }
    BadInput::Remove(path);
}

QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"

namespace {

QStringList Described(const QList<SourceRecord> &sources)
{
    QStringList described;
    for (const SourceRecord &source : sources) {
        described << SourceRecord::KindName(source.kind) + (source.isBase ? QStringLiteral(" base ") : QStringLiteral(" data "))
                        + source.location + (source.login.isEmpty() ? QString() : QStringLiteral(" as ") + source.login);
    }
    return described;
}

} // namespace

void TestProjectFile::rememberedSources_data()
{
    QTest::addColumn<QString>("sources"); // the element after the offers
    QTest::addColumn<QStringList>("read");

    QTest::newRow("none: a project of before") << QString() << QStringList();
    QTest::newRow("every kind, in order")
            << "<sources><source kind=\"file\" base=\"false\" location=\"/feeds/shop.csv\"/>"
               "<source kind=\"offer\" base=\"false\" location=\"Магазин\"/>"
               "<source kind=\"site\" base=\"true\" location=\"https://shop.example/fidmora/\" login=\"admin\"/>"
               "<source kind=\"url\" base=\"true\" location=\"https://cdn.example/base.csv?a=1&amp;b=2\"/></sources>"
            << QStringList{"file data /feeds/shop.csv", "offer data Магазин",
                           "site base https://shop.example/fidmora/ as admin",
                           "url base https://cdn.example/base.csv?a=1&b=2"};
    QTest::newRow("a later kind and an empty place are passed over")
            << "<sources><source kind=\"ftp\" base=\"false\" location=\"ftp://x/\"/>"
               "<source kind=\"file\" base=\"true\" location=\"\"/>"
               "<source kind=\"file\" base=\"TRUE\" location=\"b.csv\"/></sources>"
            << QStringList{"file data <folder>/b.csv"};
}

// The loads a project remembers come back in their order and are written
// again as they were read; a project without them is written as before.
void TestProjectFile::rememberedSources()
{
    QFETCH(QString, sources);
    QFETCH(QStringList, read);
    const QString path = Write("p.fdm", QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><offers>"
                                                       "<offer url=\"\" prefix=\"\" name=\"Магазин\"/></offers>%1"
                                                       "</settings>\n")
                                                .arg(sources)
                                                .toUtf8());
    Model model;
    QVERIFY(model.LoadProject(path));
    // A file named relative to the project is the one beside it.
    read.replaceInStrings(QStringLiteral("<folder>"), m_dir.path());
    QCOMPARE(Described(model.SourceRecords()), read);
    QCOMPARE(model.Offers().size(), 1);

    const QString saved = m_dir.filePath("saved.fdm");
    QVERIFY(model.SaveProject(saved));
    QCOMPARE(QString::fromUtf8(ReadBytes(saved)).contains(QLatin1String("<sources")), !read.isEmpty());
    Model again;
    QVERIFY(again.LoadProject(saved));
    QVERIFY(again.SourceRecords() == model.SourceRecords());
    // Offers merged from a document leave the project's own loads alone.
    int added = 0;
    int present = 0;
    Model merged;
    merged.SourceRecords().append(SourceRecord{SourceRecord::File, false, QStringLiteral("/own.csv"), QString()});
    QVERIFY(merged.MergeOffers(path, &added, &present));
    QCOMPARE(Described(merged.SourceRecords()), QStringList{"file data /own.csv"});
}

// Each load that brings goods in is remembered, a failed one is not, and
// a source taken out again is forgotten.
void TestProjectFile::loadsAreRemembered()
{
    const QDir dir(m_dir.path());
    const QString data = WriteFeed(dir, "Shop.csv", {"id;categoryId", "1;A"});
    const QString base = WriteFeed(dir, "base.csv", {"id;categoryId", "1;A", "2;B"});
    Model model;
    QVERIFY(model.AddFile(data));
    QVERIFY(!model.AddFile(dir.filePath("absent.csv")));
    QVERIFY(model.AddFile(base, true));
    QCOMPARE(Described(model.SourceRecords()),
             (QStringList{"file data " + data, "file base " + base}));

    // An offer's feed is remembered by the offer; unloading it forgets it.
    Offer *offer = model.FindOrCreateOffer("Фид");
    offer->exportUrl = QUrl::fromLocalFile(data).toString();
    model.SourceRecords().append(SourceRecord{SourceRecord::OfferFeed, false, offer->name, QString()});
    model.RenameOfferSources("Фид", "Фид 2");
    offer->name = "Фид 2";
    QCOMPARE(Described(model.SourceRecords()).last(), QStringLiteral("offer data Фид 2"));
    QVERIFY(model.UnloadOffer(offer));
    QCOMPARE(model.SourceRecords().size(), 2);

    // Loading them again keeps the list as it is, a file gone included; a
    // feed gone stops the base after it, whose goods would all look deleted.
    QVERIFY(QFile::remove(data));
    QVERIFY(!model.LoadSources());
    QCOMPARE(model.MissingSources(), QStringList{QDir::toNativeSeparators(data)});
    QCOMPARE(model.Warnings().filter(QStringLiteral("файла больше нет")).size(), 1);
    QVERIFY2(model.LastError().contains(QStringLiteral("Базы не загружены")), qPrintable(model.LastError()));
    QCOMPARE(model.SourceRecords().size(), 2);
    QCOMPARE(model.Sources().size(), 0);

    model.Clear(true);
    QVERIFY(model.SourceRecords().isEmpty());
}

void TestProjectFile::sitesAreRememberedWithoutPasswords_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("remembered");
    QTest::newRow("no password") << "https://shop.example/fidmora/" << "https://shop.example/fidmora/";
    QTest::newRow("login only") << "https://admin@shop.example/" << "https://admin@shop.example/";
    QTest::newRow("login and password") << "https://admin:s3cr:et@shop.example/f/" << "https://admin@shop.example/f/";
    QTest::newRow("without a scheme") << "admin:s3cret@shop.example" << "admin@shop.example";
    QTest::newRow("an @ in the path") << "https://shop.example/a:b@c" << "https://shop.example/a:b@c";
}

void TestProjectFile::sitesAreRememberedWithoutPasswords()
{
    QFETCH(QString, address);
    QFETCH(QString, remembered);
    QCOMPARE(Model::WithoutPassword(address), remembered);
}
