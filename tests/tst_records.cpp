#include <QTemporaryDir>
#include <QtTest>

#include "catmodel.h"
#include "categoryrule.h"
#include "feedfile.h"
#include "good.h"
#include "goodidentity.h"
#include "csvmanipulator.h"
#include "identitykey.h"
#include "idtemplate.h"
#include "offer.h"
#include "model.h"
#include "shownaddress.h"

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void columnsFromHeader_data();
    void columnsFromHeader();
    void rowValues();
    void identityKeys_data();
    void identityKeys();
    void uniqueKeysNeverMatch();
    void digestsOfStrings();
    void ruleTextForms_data();
    void ruleTextForms();
    void ruleOrder();
    void nodeNames_data();
    void nodeNames();
    void offersAndIndex();
    void vendorRegistryKeepsCopies();
    void shownAddresses_data();
    void shownAddresses();

private:
    Good *LoadOne(Model &model, const QStringList &lines);
    QTemporaryDir m_dir;
    int m_feeds = 0;
};

Good *TestRecords::LoadOne(Model &model, const QStringList &lines)
{
    const QString path = WriteFeed(QDir(m_dir.path()), QStringLiteral("feed%1.csv").arg(++m_feeds), lines);
    if (!model.AddFile(path))
        return nullptr;
    return model.Root().FirstGood();
}

void TestRecords::columnsFromHeader_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("picture");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("isList");
    QTest::newRow("picture wins over logo") << "logo;picture;categoryId" << 1 << 2 << false;
    QTest::newRow("logo alone") << "name;logo;categoryId" << 1 << 2 << false;
    QTest::newRow("categories as a list") << "categories;name" << -1 << 0 << true;
    QTest::newRow("categoryId wins") << "categories;categoryId" << -1 << 1 << false;
    QTest::newRow("no category column") << "name;price" << -1 << -1 << true;
    QTest::newRow("names are case-sensitive") << "Picture;CategoryId" << -1 << -1 << true;
}

void TestRecords::columnsFromHeader()
{
    QFETCH(QString, header);
    QFETCH(int, picture);
    QFETCH(int, category);
    QFETCH(bool, isList);
    Source source;
    source.header = header.split(QLatin1Char(';'));
    source.FindColumns();
    QCOMPARE(source.pictureColumn, picture);
    QCOMPARE(source.categoryColumn, category);
    QCOMPARE(source.categoryIsList, isList);
}

void TestRecords::rowValues()
{
    Model model;
    Good *good = LoadOne(model, {"name;picture;price;oldprice;vendor;categories;description;id;url",
                                 "Сапоги;a.jpg b.jpg;1999.90;1 999;Ecco;Обувь, Сапоги;Тёплые;17;http://x/1"});
    QVERIFY(good);
    const QStringList row = good->Row();
    QCOMPARE(good->Name(row), QStringLiteral("Сапоги"));
    QCOMPARE(good->Picture(row), QStringLiteral("a.jpg"));
    QCOMPARE(good->price, 1999);
    QCOMPARE(good->oldPrice, -1);
    QCOMPARE(good->Vendor(row), QStringLiteral("Ecco"));
    QCOMPARE(*good->vendor, QStringLiteral("Ecco"));
    QCOMPARE(good->RawCategory(row), QStringLiteral("Обувь"));
    QCOMPARE(good->category->path, QStringLiteral("Обувь"));
    QCOMPARE(good->Description(row), QStringLiteral("Тёплые"));
    QCOMPARE(good->Id(row), QStringLiteral("17"));
    QCOMPARE(good->Url(row), QStringLiteral("http://x/1"));
    QCOMPARE(good->OfferName(row), good->source->offerName);
    QVERIFY(good->Cell(row, -1).isNull());
}

void TestRecords::identityKeys_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("key");
    QTest::newRow("row template with offer and id")
            << QStringList{"advcampaign_name;id;idTpl;categoryId", "Shop;17;[a]-[i];A"} << "Shop-17";
    QTest::newRow("default: url first") << QStringList{"url;id;name;categoryId", "http://x/1;17;n;A"} << "http://x/1";
    QTest::newRow("default: offer and id")
            << QStringList{"advcampaign_name;url;id;name;categoryId", "Shop;;17;n;A"} << "Shop17";
    QTest::newRow("default: offer and name")
            << QStringList{"advcampaign_name;url;id;name;categoryId", "Shop;;;Шуба;A"} << "ShopШуба";
    QTest::newRow("template without tokens") << QStringList{"idTpl;categoryId", "fixed;A"} << "fixed";
    QTest::newRow("all tokens") << QStringList{"advcampaign_name;url;id;name;idTpl;categoryId",
                                               "S;u;i;n;[u]|[a]|[i]|[n];A"}
                                << "u|S|i|n";
    QTest::newRow("a value holding a token")
            << QStringList{"advcampaign_name;id;name;categoryId", "S[n];7;x;A"} << "S[n]7";
    QTest::newRow("url holding a token")
            << QStringList{"url;categoryId", "http://x/[i];A"} << "http://x/[i]";
    QTest::newRow("quoted cyrillic url")
            << QStringList{"url;categoryId", "\"http://x/тест;1\";A"} << "http://x/тест;1";
    QTest::newRow("absent column gives an empty value")
            << QStringList{"advcampaign_name;idTpl;categoryId", "S;[u]-[n];A"} << "-";
}

void TestRecords::identityKeys()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, key);
    Model model;
    Good *good = LoadOne(model, lines);
    QVERIFY(good);
    QCOMPARE(GoodIdentity::RowKey(*good, good->Row()), key);
    QCOMPARE(GoodIdentity::Key(*good), key); // the fast path reads only the cells it needs

    // The digest of a key, built without the key string, is the digest of
    // the key string itself.
    const IdTemplate tpl = good->idTemplate ? *good->idTemplate
                                            : IdTemplate::FromText(GoodIdentity::RowTemplateText(*good, good->Row()));
    IdentityKey::Columns columns;
    columns.url = good->source->urlColumn;
    columns.id = good->source->idColumn;
    columns.name = good->source->nameColumn;
    CsvManipulator *csv = good->source->reader.get();
    RowHash digest;
    QVERIFY(IdentityKey::Digest(tpl, RawCellView{csv->ScanAt(good->rowOffset)}, columns, good->offer->name,
                                good->offer->name.toUtf8(), quintptr(good), &digest));
    RowHasher expected;
    expected.Add(key);
    QCOMPARE(digest, expected.Result());
    const QStringList row = good->Row();
    RowHash fromList;
    QVERIFY(IdentityKey::Digest(tpl, ListCellView{&row}, columns, good->offer->name,
                                good->offer->name.toUtf8(), quintptr(good), &fromList));
    QCOMPARE(fromList, digest);
}

void TestRecords::uniqueKeysNeverMatch()
{
    Model model;
    QVERIFY(LoadOne(model, {"advcampaign_name;description;categoryId", "S;same;A", "S;same;A"}));
    const QList<Good *> &goods = model.Root().FirstGood()->category->goods;
    QCOMPARE(goods.size(), 2);
    QCOMPARE(goods.at(0)->idTemplate->text, QStringLiteral("[a][p]"));
    QVERIFY(GoodIdentity::Key(*goods.at(0)) != GoodIdentity::Key(*goods.at(1)));
    QCOMPARE(GoodIdentity::Key(*goods.at(0)), GoodIdentity::RowKey(*goods.at(0), goods.at(0)->Row()));
    // Goods of one source share one interned template.
    QCOMPARE(goods.at(0)->idTemplate, goods.at(1)->idTemplate);
}

void TestRecords::digestsOfStrings()
{
    // The strings, each one piece or many: the digest depends on where the
    // strings begin and end, never on how they were handed over, short or
    // longer than the hasher keeps before streaming.
    const auto digest = [](const QList<QByteArray> &strings, int piece) {
        RowHasher hasher;
        for (const QByteArray &string : strings) {
            for (int at = 0; at < string.size(); at += piece)
                hasher.Append(string.constData() + at, qMin(piece, string.size() - at));
            hasher.EndString();
        }
        return hasher.Result();
    };
    const QByteArray longText(5000, 'x');
    QVERIFY(digest({"ab", "c"}, 100) != digest({"a", "bc"}, 100));
    QVERIFY(digest({"", "a"}, 100) != digest({"a"}, 100));
    QCOMPARE(digest({"abc", longText}, 7), digest({"abc", longText}, 100000));
    QVERIFY(digest({longText + "a"}, 7) != digest({longText + "b"}, 7));
    RowHasher added;
    added.Add(QStringLiteral("Сапоги"));
    QCOMPARE(added.Result(), digest({QStringLiteral("Сапоги").toUtf8()}, 1));
}

void TestRecords::ruleTextForms_data()
{
    QTest::addColumn<QString>("textForm");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");
    QTest::newRow("exact") << "!Обувь/Сапоги" << 1 << "Обувь/Сапоги" << "Обувь/Сапоги" << true;
    QTest::newRow("exact, longer path") << "!Обувь" << 1 << "Обувь" << "Обувь/Сапоги" << false;
    QTest::newRow("below") << "?Обувь" << 2 << "Обувь" << "Обувь/Сапоги" << true;
    QTest::newRow("below, same path") << "?Обувь" << 2 << "Обувь" << "Обувь" << false;
    QTest::newRow("subtree") << "Обувь" << 0 << "Обувь" << "Обувь" << true;
    QTest::newRow("subtree ignores separators") << "Обувь" << 0 << "Обувь" << "Обувь детская" << true;
    QTest::newRow("case matters") << "обувь" << 0 << "обувь" << "Обувь" << false;
    QTest::newRow("empty") << "" << 0 << "" << "Что угодно" << true;
    QTest::newRow("bang alone") << "!" << 1 << "" << "" << true;
    QTest::newRow("question mark alone") << "?" << 2 << "" << "x" << true;
    QTest::newRow("marks only count first") << "?!x" << 2 << "!x" << "!xy" << true;
}

void TestRecords::ruleTextForms()
{
    QFETCH(QString, textForm);
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    const CategoryRule rule = CategoryRule::FromText(textForm);
    QCOMPARE(int(rule.mode), mode);
    QCOMPARE(rule.text, text);
    QCOMPARE(rule.ToText(), textForm);
    QCOMPARE(rule.Matches(path), matches);
}

void TestRecords::ruleOrder()
{
    QList<CategoryRule> rules{CategoryRule::FromText("?a"), CategoryRule::FromText("!b"), CategoryRule::FromText("b"),
                              CategoryRule::FromText("!a"), CategoryRule::FromText("a")};
    std::sort(rules.begin(), rules.end());
    QStringList texts;
    for (const CategoryRule &rule : rules)
        texts << rule.ToText();
    QCOMPARE(texts, (QStringList{"a", "b", "!a", "!b", "?a"}));
    QVERIFY(CategoryRule::FromText("!a") == CategoryRule("a", CategoryRule::Exact));
    QVERIFY(CategoryRule::FromText("a") != CategoryRule("a", CategoryRule::Exact));
}

void TestRecords::nodeNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("last part") << "Одежда/Платья" << "Платья";
    QTest::newRow("trailing slash") << "Одежда/Платья/" << "Платья";
    QTest::newRow("only slashes") << "//" << "No name";
    QTest::newRow("empty") << "" << "No name";
}

void TestRecords::nodeNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    CatModel node(path);
    QCOMPARE(node.name, name);
    QCOMPARE(node.path, path);
    QVERIFY(!node.ghost);
}

void TestRecords::offersAndIndex()
{
    Model model;
    Offer *empty = model.FindOrCreateOffer(QString());
    QVERIFY(empty);
    QCOMPARE(model.FindOrCreateOffer(QStringLiteral("")), empty);
    Offer *shop = model.FindOrCreateOffer(QStringLiteral("Shop"));
    QCOMPARE(shop->name, QStringLiteral("Shop"));
    QVERIFY(shop->includeOther);
    QVERIFY(shop->priceInfo.IsEmpty());
    model.IndexOffer(QStringLiteral("shop.example"), shop);
    QCOMPARE(model.FindOrCreateOffer(QStringLiteral("shop.example")), shop);
    model.IndexOffer(QStringLiteral("shop.example"), empty);
    QCOMPARE(model.FindOrCreateOffer(QStringLiteral("shop.example")), empty);
    QCOMPARE(model.Offers().size(), 2);
    // Records keep their addresses while the list grows.
    for (int i = 0; i < 100; ++i)
        model.FindOrCreateOffer(QString::number(i));
    QCOMPARE(shop->name, QStringLiteral("Shop"));
    QCOMPARE(model.OfferIndex().value(QStringLiteral("Shop")), shop);

    model.AppendArrayOption("k", "a");
    model.AppendArrayOption("k", "b");
    QCOMPARE(model.ArrayOption("k"), (QStringList{"a", "b"}));
    QVERIFY(model.ArrayOption("missing").isEmpty());
    QCOMPARE(model.Option("missing", "fallback"), QStringLiteral("fallback"));
}

void TestRecords::vendorRegistryKeepsCopies()
{
    VendorRegistry registry;
    QVERIFY(!registry.Insert(QString()));
    const QString *ecco = registry.Insert(QStringLiteral("Ecco"));
    QCOMPARE(registry.Insert(QStringLiteral("Ecco")), ecco);
    QCOMPARE(registry.Find(QStringLiteral("Ecco")), ecco);
    QVERIFY(!registry.Find(QStringLiteral("ecco")));
    registry.Clear();
    QVERIFY(!registry.Find(QStringLiteral("Ecco")));
    QCOMPARE(*ecco, QStringLiteral("Ecco")); // still valid for a filter made before the clear
    QCOMPARE(registry.Insert(QStringLiteral("Ecco")), ecco);
    QCOMPARE(registry.Names(), QStringList{"Ecco"});
}

void TestRecords::shownAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // as a text of a message
    QTest::addColumn<bool>("password");  // as one address

    QTest::newRow("no password") << "http://shop.example/f.csv" << "http://shop.example/f.csv" << false;
    QTest::newRow("login only") << "ftp://shop@host/" << "ftp://shop@host/" << false;
    QTest::newRow("password") << "ftp://shop:s3cret@host:21/a" << "ftp://shop:***@host:21/a" << true;
    QTest::newRow("bare @ in the password") << "https://u:p@ss@host/x?y=1@2" << "https://u:***@host/x?y=1@2" << true;
    QTest::newRow("two addresses in a message") << "Error transferring http://a:b@one/x - see http://c:d@two/"
                                                << "Error transferring http://a:***@one/x - see http://c:***@two/" << true;
    QTest::newRow("port, no login") << "http://host:8080/a@b" << "http://host:8080/a@b" << false;
    QTest::newRow("site without its scheme") << "admin:s3cret@shop.example/fidmora/"
                                             << "admin:s3cret@shop.example/fidmora/" << true;
}

void TestRecords::shownAddresses()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, password);
    QCOMPARE(ShownAddress::Masked(text), shown);
    QCOMPARE(ShownAddress::HasPassword(text), password);
    QCOMPARE(ShownAddress::Address(text).contains(QLatin1String("s3cret")), false);
    // One address parsed, as downloads and uploads show theirs (a bare "@"
    // in a password leaves the parser without a host).
    const QUrl url(text, QUrl::TolerantMode);
    if (text.contains(QLatin1String("://")) && !text.contains(QLatin1Char(' ')) && !url.host().isEmpty())
        QCOMPARE(ShownAddress::Of(url), shown);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
