#include "model.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "csvmanipulator.h"
#include "dccatalogconverter.h"
#include "duplicateremover.h"
#include "exportfile.h"
#include "feeddownload.h"
#include "feedencoding.h"
#include "feedformat.h"
#include "feedloader.h"
#include "feedname.h"
#include "filter.h"
#include "filteroptions.h"
#include "good.h"
#include "goodswriter.h"
#include "igoodqueryobject.h"
#include "iprogress.h"
#include "modxreader.h"
#include "modxwriter.h"
#include "projectfile.h"
#include "rulereapplier.h"
#include "schema.h"
#include "shownaddress.h"
#include "ymlconverter.h"

Model::Model(QObject *parent) : QObject(parent), m_root(QStringLiteral("Root"))
{
    qRegisterMetaType<Good *>("Good *");
}

Model::~Model()
{
    // The arena frees every good at once after the tree is gone.
    m_root.ForgetGoods();
}

Model::Operation::Operation(Model *model) : m_model(model)
{
    // Operations call each other (a download loads a file, the offers'
    // feeds are downloaded one by one): the outermost one starts afresh.
    m_model->m_lastError.clear();
    if (m_model->m_depth++ == 0) {
        m_model->m_warnings.clear();
        m_model->m_skippedRows = 0;
        m_model->m_invalidUtf8Rows = 0;
        m_model->m_reencodedFeeds = 0;
    }
}

Model::Operation::~Operation()
{
    --m_model->m_depth;
}

void Model::SetError(const QString &text)
{
    m_lastError = ShownAddress::Masked(text);
}

void Model::AddWarning(const QString &text)
{
    m_warnings.append(ShownAddress::Masked(text));
}

QStringList Model::TakeWarnings()
{
    QStringList taken;
    taken.swap(m_warnings);
    return taken;
}

Offer *Model::FindOrCreateOffer(const QString &key)
{
    if (Offer *offer = m_offerIndex.value(key))
        return offer;
    Offer created;
    created.name = key;
    Offer *offer = m_offers.append(created);
    m_offerIndex.insert(key, offer);
    return offer;
}

void Model::IndexOffer(const QString &key, Offer *offer)
{
    m_offerIndex.insert(key, offer);
}

void Model::IndexEditedOffer(Offer *offer)
{
    IndexOffer(offer->name, offer);
    if (!offer->prefix.isEmpty())
        IndexOffer(offer->prefix, offer);
    if (!offer->url.isEmpty())
        IndexOffer(offer->url, offer);
}

void Model::RemoveOffersFrom(int first)
{
    while (m_offers.size() > first) {
        const Offer *removed = &m_offers.last();
        for (auto it = m_offerIndex.begin(); it != m_offerIndex.end();) {
            if (it.value() == removed)
                it = m_offerIndex.erase(it);
            else
                ++it;
        }
        m_offers.removeAt(m_offers.size() - 1);
    }
}

QString Model::Option(const QString &key, const QString &defaultValue) const
{
    return options.value(key, defaultValue);
}

void Model::SetOption(const QString &key, const QString &value)
{
    options.insert(key, value);
}

void Model::RemoveOption(const QString &key)
{
    options.remove(key);
}

QStringList Model::ArrayOption(const QString &key) const
{
    return arrayOptions.value(key);
}

void Model::SetArrayOption(const QString &key, const QStringList &values)
{
    arrayOptions.insert(key, values);
}

void Model::AppendArrayOption(const QString &key, const QString &value)
{
    arrayOptions[key].append(value);
}

void Model::RemoveOptionsUnder(const QString &prefix)
{
    const QString start = prefix + QLatin1Char('/');
    for (auto it = options.begin(); it != options.end();) {
        if (it.key().startsWith(start))
            it = options.erase(it);
        else
            ++it;
    }
    for (auto it = arrayOptions.begin(); it != arrayOptions.end();) {
        if (it.key().startsWith(start))
            it = arrayOptions.erase(it);
        else
            ++it;
    }
}

bool Model::AddFile(const QString &path, bool isBase, IProgress *progress)
{
    if (!LoadFile(path, isBase, progress, OwnedFile()))
        return false;
    // Kept whole: a path relative to the folder the command line ran in
    // would name another file when the project is opened elsewhere.
    Remember(SourceRecord::File, isBase, QFileInfo(path).absoluteFilePath());
    return true;
}

void Model::Remember(SourceRecord::Kind kind, bool isBase, const QString &location, const QString &login)
{
    SourceRecord source;
    source.kind = kind;
    source.isBase = isBase;
    source.location = location;
    source.login = login;
    m_sourceRecords.append(source);
}

QString Model::WithoutPassword(const QString &address)
{
    if (!ShownAddress::HasPassword(address))
        return address;
    // "scheme://user:password@host/…", or the same without the scheme.
    const int scheme = address.indexOf(QLatin1String("://"));
    const int start = scheme >= 0 ? scheme + 3 : 0;
    const int at = address.indexOf(QLatin1Char('@'), start);
    const int slash = address.indexOf(QLatin1Char('/'), start);
    const int colon = address.indexOf(QLatin1Char(':'), start);
    if (at < 0 || (slash >= 0 && slash < at) || colon < 0 || colon > at)
        return address;
    return address.left(colon) + address.mid(at);
}

void Model::ForgetOfferFeed(const Offer *offer)
{
    for (int i = m_sourceRecords.size() - 1; i >= 0; --i) {
        const SourceRecord &source = m_sourceRecords.at(i);
        if (source.kind == SourceRecord::OfferFeed && source.location == offer->name)
            m_sourceRecords.removeAt(i);
    }
}

void Model::RenameOfferSources(const QString &oldName, const QString &newName)
{
    for (SourceRecord &source : m_sourceRecords) {
        if (source.kind == SourceRecord::OfferFeed && source.location == oldName)
            source.location = newName;
    }
}

bool Model::LoadSources(IProgress *progress, Filter *filter, const SitePassword &sitePassword)
{
    const Operation operation(this);
    const QList<SourceRecord> sources = m_sourceRecords;
    m_missingSources.clear();
    // The filter's categories go with the tree: it is read back by their
    // paths onto the empty tree, into which the loads then merge.
    if (filter)
        StoreFilter(Schema::Option::FilterPrefix, *filter);
    Clear(true);
    if (filter)
        *filter = FilterOptions::Read(*this, Schema::Option::FilterPrefix);
    // Every load below remembers its source again; the list is put back
    // whole afterwards, so that a source that failed or was passed over
    // this time is still there for the next.
    bool ok = true;
    // A feed that is gone must not reach a base: its goods would all look
    // deleted from the site. Bases after it are not loaded.
    QStringList missingData;
    for (int i = 0; i < sources.size() && ok; ++i) {
        const SourceRecord &source = sources.at(i);
        const QString shown = source.Shown();
        if (source.isBase && !missingData.isEmpty()) {
            SetError(tr("Базы не загружены: нет данных источника %1, и все его товары на сайте стали бы удалёнными")
                             .arg(missingData.join(QStringLiteral(", "))));
            ok = false;
            break;
        }
        if (progress
                && !progress->Report(i, sources.size(),
                                     tr("Источник %1 из %2: %3").arg(i + 1).arg(sources.size()).arg(shown))) {
            SetError(tr("Загрузка источников отменена"));
            ok = false;
            break;
        }
        switch (source.kind) {
        case SourceRecord::File:
            if (!QFileInfo::exists(source.location)) {
                m_missingSources.append(shown);
                AddWarning(tr("Источник %1 не загружен: файла больше нет").arg(shown));
                if (!source.isBase)
                    missingData.append(shown);
                continue;
            }
            ok = AddFile(source.location, source.isBase, progress);
            break;
        case SourceRecord::Url:
            ok = AddUrl(source.location, source.isBase, progress);
            break;
        case SourceRecord::Site: {
            QString password;
            if (sitePassword)
                password = sitePassword(source);
            else if (source.location == WithoutPassword(Option(Schema::Option::ModxHost)))
                password = Option(Schema::Option::ModxPassword);
            const QString login = source.login.isEmpty() ? Option(Schema::Option::ModxLogin) : source.login;
            ok = LoadFromModxSite(source.location, login, password, source.isBase, progress);
            break;
        }
        case SourceRecord::OfferFeed: {
            Offer *offer = nullptr;
            for (Offer &candidate : m_offers) {
                if (candidate.name == source.location) {
                    offer = &candidate;
                    break;
                }
            }
            if (!offer || offer->exportUrl.isEmpty()) {
                m_missingSources.append(shown);
                AddWarning(tr("Источник %1 не загружен: у оффера нет адреса фида или его нет в проекте")
                                   .arg(shown));
                missingData.append(shown);
                continue;
            }
            ok = LoadOffer(offer, progress);
            break;
        }
        }
    }
    m_sourceRecords = sources;
    return ok;
}

bool Model::LoadFile(const QString &path, bool isBase, IProgress *progress, OwnedFile download)
{
    const Operation operation(this);
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        SetError(tr("Файл %1 не найден").arg(shown));
        return false;
    }
    // A pipe would be read up by the first look at it, and a device or a
    // folder is no feed.
    if (!info.isFile()) {
        SetError(tr("%1 не является обычным файлом").arg(shown));
        return false;
    }
    QString readPath = path;
    OwnedFile converted;
    int withoutCategory = 0;
    QString shopName;
    // The kind of feed is told by its start: an XML catalogue by its
    // document element, wherever its declarations put it.
    const FeedFormat format = FeedFormat::OfFile(path);
    if (format.kind == FeedFormat::OtherXml) {
        SetError(format.root.isEmpty()
                         ? tr("Файл %1 начинается как документ XML, но его корневой элемент не найден в первых "
                              "64 КБ; загружаются таблицы CSV и каталоги YML и dc_catalog")
                                   .arg(shown)
                         : tr("Файл %1 — документ XML <%2>, а не фид: загружаются таблицы CSV и каталоги YML "
                              "(yml_catalog) и dc_catalog")
                                   .arg(shown, format.root));
        return false;
    }
    if (format.kind == FeedFormat::DcCatalog) {
        converted = OwnedFile(TemporaryPath(info.completeBaseName(), QStringLiteral(".csv")));
        QString error;
        if (converted.Path().isEmpty() || !DcCatalogConverter::Convert(path, converted.Path(), progress, &error)) {
            SetError(error.isEmpty() ? tr("Не удалось создать временный файл для %1").arg(shown) : error);
            return false;
        }
        readPath = converted.Path();
    } else if (format.kind == FeedFormat::Yml) {
        // A catalogue that cannot be converted loads nothing at all.
        converted = OwnedFile(TemporaryPath(info.completeBaseName(), QStringLiteral(".csv")));
        YmlConverter converter;
        if (converted.Path().isEmpty() || !converter.Convert(path, converted.Path(), progress)) {
            SetError(converted.Path().isEmpty() && converter.ErrorText().isEmpty()
                             ? tr("Не удалось создать временный файл для %1").arg(shown)
                             : converter.ErrorText());
            return false;
        }
        readPath = converted.Path();
        withoutCategory = converter.OffersWithoutCategory();
        shopName = converter.ShopName();
    } else if (FeedEncoding::OfFile(path) == FeedEncoding::Windows1251) {
        // Read as UTF-8, every Cyrillic letter of such a feed would be a
        // replacement character: it is read from a UTF-8 copy instead.
        converted = OwnedFile(TemporaryPath(info.completeBaseName(), QStringLiteral(".csv")));
        QString error;
        if (converted.Path().isEmpty()
                || !FeedEncoding::ConvertFromWindows1251(path, converted.Path(), progress, &error)) {
            SetError(error.isEmpty() ? tr("Не удалось создать временный файл для %1").arg(shown) : error);
            return false;
        }
        readPath = converted.Path();
        ++m_reencodedFeeds;
        const QString warning = tr("%1: файл в кодировке windows-1251 перекодирован в UTF-8").arg(info.fileName());
        AddWarning(warning);
        if (progress)
            progress->Report(0, 0, warning);
    }

    Source source;
    source.name = info.completeBaseName();
    source.path = readPath;
    source.feedPath = path;
    // Downloads land in the model's own folder, named after the address's
    // host when the server gives no name.
    const QString ownFolder = m_temporary.ExistingPath();
    const bool downloaded = !ownFolder.isEmpty() && info.absolutePath() == QFileInfo(ownFolder).absoluteFilePath();
    if (!shopName.isEmpty() && FeedName::SaysNothing(info.fileName(), downloaded))
        source.shopOffer = FeedName::OfferNameOf(shopName);
    source.reader.reset(OpenCsvReader(readPath));
    if (!source.reader) {
        QFile file(readPath);
        if (!file.open(QIODevice::ReadOnly))
            SetError(tr("Не удалось прочитать файл %1").arg(shown));
        else if (file.readLine(4096).replace("\xEF\xBB\xBF", "").trimmed().isEmpty())
            SetError(tr("В файле %1 нет заголовка: первая строка пуста").arg(shown));
        else
            SetError(tr("Заголовок файла %1 не читается: кавычка в нём не закрыта до конца файла "
                        "или в нём поле больше 64 МБ")
                             .arg(shown));
        return false;
    }
    // No text holds NUL bytes: a first line with them is binary data, and
    // the rows of a header of garbage would load as goods of garbage.
    for (const QString &column : source.reader->Header()) {
        if (column.contains(QChar(0))) {
            SetError(tr("Файл %1 не является таблицей CSV: в его первой строке есть нулевые байты").arg(shown));
            return false;
        }
    }
    // The source keeps the temporary files it reads: they go with it.
    source.ownedFile = readPath == path ? std::move(download) : std::move(converted);
    source.uncategorizedTold = withoutCategory > 0;
    if (withoutCategory > 0) {
        const QString warning = tr("Каталог %1: товаров без категории или с категорией, которой в нём нет: %2; "
                                   "они не загружены")
                                        .arg(info.fileName())
                                        .arg(withoutCategory);
        AddWarning(warning);
        if (progress)
            progress->Report(0, 0, warning);
    }
    return LoadFromReader(std::move(source), isBase, progress);
}

QString Model::TemporaryPath(const QString &baseName, const QString &suffix)
{
    return m_temporary.NewFilePath(baseName, suffix);
}

bool Model::LoadFromReader(Source source, bool isBase, IProgress *progress)
{
    const Operation operation(this);
    FeedLoader loader(*this, isBase, progress);
    if (isBase)
        loader.PrepareBase(source);
    Source *added = m_sources.append(std::move(source));
    FeedLoader::Result result = loader.Run(added);
    for (const QString &warning : result.warnings)
        AddWarning(warning);
    m_skippedRows += result.skippedRows;
    m_invalidUtf8Rows += result.invalidUtf8Rows;
    if (!result.finished) {
        SetError(result.error);
        // A source that brought no goods is not kept.
        DropSource(added);
        return false;
    }
    m_withoutCategory += result.withoutCategory;
    m_baseRows += result.baseRows;
    m_baseRepeats += result.baseRepeats;
    for (auto it = result.baseGoodsOfOffer.constBegin(); it != result.baseGoodsOfOffer.constEnd(); ++it)
        m_baseGoodsOfOffer[it.key()] += it.value();
    if (isBase) {
        for (auto it = result.unchangedOfOffer.constBegin(); it != result.unchangedOfOffer.constEnd(); ++it)
            m_unchangedOfOffer[it.key()] += it.value();
        BaseSummary summary;
        summary.name = added->name;
        summary.rows = result.baseRows;
        summary.repeats = result.baseRepeats;
        summary.changed = qint64(result.changed.size());
        summary.unchanged = result.unchanged;
        summary.deleted = result.deleted;
        m_baseSummaries.append(summary);
        // Goods the load removed (duplicates, identical goods) leave their
        // entries first; the new entries then replace the older ones.
        SweepChanges();
        m_changes.Record(added, std::move(result.changed));
    }
    return true;
}

bool Model::RemoveDuplicates(IProgress *progress)
{
    const Operation operation(this);
    DuplicateRemover remover;
    const bool finished = remover.Run(&m_root, progress);
    if (!finished)
        SetError(tr("Удаление дублей отменено"));
    SweepChanges();
    return finished;
}

void Model::DropSource(Source *source)
{
    const int at = m_sources.indexOf(source);
    if (at < 0)
        return;
    if (m_changes.Refers(source))
        SweepChanges();
    if (m_changes.Refers(source))
        m_retiredSources.push_back(m_sources.take(at));
    else
        m_sources.removeAt(at);
}

void Model::SweepChanges()
{
    m_changes.Sweep(m_root);
    for (size_t i = m_retiredSources.size(); i-- > 0;) {
        if (!m_changes.Refers(m_retiredSources[i].get()))
            m_retiredSources.erase(m_retiredSources.begin() + qptrdiff(i));
    }
}

Model::DeleteShare Model::DeletedShare(const Filter *filter) const
{
    // Goods of one offer mostly stand together in a category: the counts of
    // the last offer met are at hand without a lookup.
    struct Counts
    {
        qint64 deleted = 0;
        qint64 others = 0;
    };
    struct Counter final : IGoodQueryObject
    {
        virtual ~Counter() = default;
        bool byOffer = false;
        qint64 deleted = 0;
        std::unordered_map<const Offer *, Counts> offers;
        const Offer *last = nullptr;
        Counts *lastCounts = nullptr;
        void AddGoods(const QList<Good *> &goods) override
        {
            for (Good *good : goods)
                AddGood(good);
        }
        void AddGood(Good *good) override
        {
            const bool gone = good->status == Deleted;
            deleted += gone ? 1 : 0;
            if (!byOffer)
                return;
            if (good->offer != last || !lastCounts) {
                last = good->offer;
                lastCounts = &offers[last];
            }
            ++(gone ? lastCounts->deleted : lastCounts->others);
        }
    } counter;
    counter.byOffer = !m_baseGoodsOfOffer.isEmpty();
    // The walk does not change the tree when the visitor only counts.
    const_cast<CatModel &>(m_root).QueryGoods(&counter, filter, true);
    DeleteShare share;
    share.deleted = counter.deleted;
    share.baseRows = m_baseRows;
    for (const Offer &offer : m_offers) {
        const qint64 inBase = m_baseGoodsOfOffer.value(&offer);
        const auto counts = counter.offers.find(&offer);
        if (inBase > 0 && counts != counter.offers.end() && counts->second.deleted >= inBase)
            share.wholeOffers.append({offer.name, inBase, counts->second.others});
    }
    return share;
}

void Model::CloseFilesForExit()
{
    for (Offer &offer : m_offers)
        RemoveDownload(&offer);
    // Closed before their folder goes: an open file cannot be removed on
    // Windows.
    for (Source &source : m_sources) {
        source.reader.reset();
        source.ownedFile = OwnedFile();
    }
    for (const std::unique_ptr<Source> &source : m_retiredSources) {
        source->reader.reset();
        source->ownedFile = OwnedFile();
    }
    m_temporary.Remove();
}

void Model::Clear(bool onlyData)
{
    // A million goods go in one step with their arena, not one by one.
    m_root.ForgetGoods();
    m_root.Clear();
    m_arena.Reset();
    m_changes.Clear();
    m_retiredSources.clear();
    m_baseSummaries.clear();
    m_unchangedOfOffer.clear();
    m_baseRows = 0;
    m_baseRepeats = 0;
    m_baseGoodsOfOffer.clear();
    m_withoutCategory = 0;
    for (Offer &offer : m_offers) {
        RemoveDownload(&offer);
        offer.exportLoaded = false;
        offer.hasGoods = false;
        // The price range described goods that are gone now.
        offer.priceInfo.Reset();
    }
    m_sources.clear();
    m_vendors.Clear();
    m_sourceRecords.clear();
    if (onlyData)
        return;
    m_offerIndex.clear();
    m_offers.clear();
    options.clear();
    // The list options hold only the filter's lists; a project opened next
    // must not inherit them.
    arrayOptions.clear();
}

void Model::StoreFilter(const QString &prefix, const Filter &filter)
{
    FilterOptions::Store(*this, prefix, filter);
}

bool Model::MergeOffers(const QString &path, int *added, int *present)
{
    const Operation operation(this);
    *added = 0;
    *present = 0;
    // A trial load first: a document cut short would otherwise leave the
    // offers read before the fault in the project.
    Model trial;
    if (!trial.LoadProject(path)) {
        SetError(trial.LastError());
        return false;
    }
    for (const Offer &offer : trial.Offers()) {
        if (m_offerIndex.contains(offer.name))
            ++*present;
    }
    const int before = m_offers.size();
    const QMap<QString, QString> keptOptions = options;
    const QMap<QString, QStringList> keptLists = arrayOptions;
    const QList<SourceRecord> keptSources = m_sourceRecords;
    const bool ok = LoadProject(path);
    options = keptOptions;
    arrayOptions = keptLists;
    m_sourceRecords = keptSources;
    *added = m_offers.size() - before;
    return ok;
}

QString Model::DefaultProjectPath()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // An installed program (bin/ beside share/fidmora/) never writes into its
    // bin folder, even when it could (run as root, or installed into a
    // folder of the user's): the user's data folder holds the autosave.
    const bool installed = QFileInfo(programFolder + QLatin1String("/../share/fidmora")).isDir();
    if (!installed && QFileInfo(programFolder).isWritable())
        return QDir::cleanPath(programFolder + QDir::separator() + QLatin1String("last.fdm"));
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataFolder);
    return QDir::cleanPath(dataFolder + QDir::separator() + QLatin1String("last.fdm"));
}

bool Model::SaveProject(const QString &path, QString *error) const
{
    return ProjectFile::Save(*this, path.isNull() ? DefaultProjectPath() : path, error);
}

bool Model::LoadProject(const QString &path)
{
    const Operation operation(this);
    const QString file = path.isNull() ? DefaultProjectPath() : path;
    QString error;
    const bool ok = ProjectFile::Load(*this, file, &error);
    if (!ok)
        SetError(error);
    return ok;
}

template<typename Writer>
bool Model::Write(Writer *writer, const QStringList &header, bool writeHeader, const CatModel *category,
                  const Filter *filter, IProgress *progress, bool recursive)
{
    GoodsWriter goodsWriter;
    const bool ok = goodsWriter.Write(writer, header, writeHeader, category ? category : &m_root, filter, progress,
                                      recursive);
    if (!ok)
        SetError(goodsWriter.ErrorText());
    return ok;
}

bool Model::WriteGoods(IWriter *writer, const QStringList &header, bool writeHeader, const CatModel *category,
                       const Filter *filter, IProgress *progress, bool recursive)
{
    return Write(writer, header, writeHeader, category, filter, progress, recursive);
}

bool Model::WriteGoods(CsvManipulator *writer, const QStringList &header, bool writeHeader, const CatModel *category,
                       const Filter *filter, IProgress *progress, bool recursive)
{
    return Write(writer, header, writeHeader, category, filter, progress, recursive);
}

QStringList Model::CollectHeader(const CatModel *category, const Filter *filter, bool recursive)
{
    return GoodsWriter::CollectHeader(category ? category : &m_root, filter, recursive);
}

QStringList Model::SavedColumns(const CatModel *category, const Filter *filter, bool recursive)
{
    QStringList columns = CollectHeader(category, filter, recursive);
    // A delta without the marks reads as a list of goods to add: its
    // deleted goods would be put back on the site.
    if (m_baseRows > 0 && !columns.contains(Schema::Column::Status))
        columns.append(Schema::Column::Status);
    return columns;
}

bool Model::SaveToFile(const QString &file, const CatModel *category, const QStringList *header,
                       const Filter *filter, IProgress *progress)
{
    const Operation operation(this);
    m_savedFiles.clear();
    ExportFile target(file);
    CsvManipulator *writer = target.Open();
    if (!writer) {
        SetError(target.ErrorText());
        return false;
    }
    const CatModel *from = category ? category : &m_root;
    const QStringList columns = header ? *header : SavedColumns(from, filter, true);
    if (!WriteGoods(writer, columns, true, from, filter, progress, true))
        return false;
    if (!target.Commit()) {
        SetError(target.ErrorText());
        return false;
    }
    // Only a file can be sent on afterwards, not a pipe or a device.
    if (QFileInfo(file).isFile())
        m_savedFiles.append(file);
    return true;
}

bool Model::SaveToFilesByCats(const QString &folder, const CatModel *category, const QStringList *header,
                              const Filter *filter, IProgress *progress)
{
    const Operation operation(this);
    const CatModel *from = category ? category : &m_root;
    QList<const CatModel *> listed;
    listed.append(from);
    const QList<CatModel *> below = from->Descendants(true);
    for (const CatModel *node : below)
        listed.append(node);

    // Every file is written beside its target first, and only when all of
    // them are complete are they moved into place: a failure or a cancel
    // part way leaves the folder as it was, never half old and half new.
    m_savedFiles.clear();
    QSet<QString> taken;
    std::vector<std::unique_ptr<ExportFile>> written;
    QStringList paths;
    for (const CatModel *node : qAsConst(listed)) {
        // A category whose goods the filter leaves out has no file: one
        // without rows and with no header to read would only puzzle an
        // importer.
        if (!GoodsWriter::AnySelected(node, filter))
            continue;
        // Names made from different paths can meet ("a/b" and "a-b"): the
        // later category gets a number, and the log says which. Long paths
        // are cut to what a file name can hold, with a digest of the whole.
        // Characters and names that a system refuses are mapped the same on
        // every system, so that an export does not depend on where it ran.
        const QString base = Platform::PortableFileName(GoodsWriter::FileBaseName(node));
        const QString first = ExportFile::FittedName(base, QStringLiteral(".csv")) + QLatin1String(".csv");
        QString name = first;
        for (int n = 2; taken.contains(name.toLower()); ++n) {
            const QString numbered = QStringLiteral(" (%1).csv").arg(n);
            name = ExportFile::FittedName(base, numbered) + numbered;
        }
        taken.insert(name.toLower());
        if (name != first) {
            const QString note = tr("Категория «%1» сохранена в файл %2: имя %3.csv уже занято другой категорией")
                                         .arg(node->NamePath(), name, first.chopped(4));
            AddWarning(note);
            if (progress)
                progress->Report(0, 0, note);
        }
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
        auto target = std::make_unique<ExportFile>(path);
        CsvManipulator *writer = target->Open();
        if (!writer) {
            SetError(target->ErrorText());
            ReleaseMappedPages();
            return false;
        }
        const QStringList columns = header ? *header : SavedColumns(node, filter, false);
        if (!WriteGoods(writer, columns, true, node, filter, progress, false)) {
            ReleaseMappedPages();
            return false;
        }
        if (!target->Finish()) {
            SetError(target->ErrorText());
            ReleaseMappedPages();
            return false;
        }
        written.push_back(std::move(target));
        paths.append(path);
    }
    ReleaseMappedPages();
    for (size_t i = 0; i < written.size(); ++i) {
        if (!written[i]->Place()) {
            SetError(written[i]->ErrorText());
            return false;
        }
        m_savedFiles.append(paths.at(int(i)));
    }
    return true;
}

bool Model::ExportToFtpServer(const QString &url, bool byCats, const QStringList *header, const Filter *filter,
                              IProgress *progress)
{
    return ExportToFtpServer(url, FtpUploader::Options(), byCats, header, filter, progress);
}

bool Model::ExportToFtpServer(const QString &url, const FtpUploader::Options &options, bool byCats,
                              const QStringList *header, const Filter *filter, IProgress *progress)
{
    const Operation operation(this);
    const QUrl base(url, QUrl::TolerantMode);
    if (!FtpUploader::IsSupported(base)) {
        SetError(tr("Адрес %1 не поддерживается: нужен ftp://, ftps:// или sftp:// с именем сервера")
                         .arg(FtpUploader::Displayed(base)));
        return false;
    }
    // Every export stages its files in a folder of its own that only this
    // user may enter, and that goes when the export ends: a folder with a
    // fixed name in the shared temporary folder could be another user's,
    // or a link planted to make us delete or write elsewhere.
    QTemporaryDir staging(m_temporary.Path() + QLatin1String("/ftp-XXXXXX"));
    if (m_temporary.Path().isEmpty() || !staging.isValid()) {
        SetError(tr("Не удалось создать временную папку в %1: %2")
                         .arg(QDir::toNativeSeparators(QDir::tempPath()), staging.errorString()));
        return false;
    }

    QList<QPair<QString, QUrl>> uploads;
    const QString basePath = base.path(QUrl::FullyDecoded);
    if (byCats) {
        if (!SaveToFilesByCats(staging.path(), nullptr, header, filter, progress))
            return false;
        const QString folder = basePath.endsWith(QLatin1Char('/')) ? basePath : basePath + QLatin1Char('/');
        const QFileInfoList files = QDir(staging.path()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &info : files) {
            QUrl target = base;
            target.setPath(folder + info.fileName(), QUrl::DecodedMode);
            uploads.append({info.absoluteFilePath(), target});
        }
    } else {
        const QString file = staging.filePath(QStringLiteral("export.csv"));
        if (!SaveToFile(file, nullptr, header, filter, progress))
            return false;
        QUrl target = base;
        // An address that ends in a folder gets the export under its usual name.
        if (basePath.isEmpty() || basePath.endsWith(QLatin1Char('/')))
            target.setPath(basePath + QLatin1String("export.csv"), QUrl::DecodedMode);
        uploads.append({file, target});
    }

    FtpUploader uploader(options, progress);
    for (const auto &upload : qAsConst(uploads)) {
        if (!uploader.Upload(upload.first, upload.second)) {
            SetError(uploader.ErrorText());
            return false;
        }
    }
    // Everything is on the server by now: a cancel pressed this late
    // changes nothing.
    if (progress)
        progress->Report(0, 0, tr("Выгружено файлов: %1").arg(uploads.size()));
    return true;
}

void Model::ReleaseMappedPages()
{
    for (const Source &source : qAsConst(m_sources))
        source.reader->ReleaseMapped();
}

bool Model::AddUrl(const QString &url, bool isBase, IProgress *progress, QString *tempFile)
{
    const Operation operation(this);
    // The address as shown: a password in it is never.
    const QString shown = ShownAddress::Address(url);
    if (progress && !progress->Report(0, 0, tr("Загрузка файла %1").arg(shown))) {
        SetError(tr("Загрузка %1 отменена").arg(shown));
        return false;
    }
    FeedDownload download(url, m_temporary.Path(), progress);
    if (!download.Run()) {
        SetError(download.ErrorText());
        return false;
    }
    // An offer keeps its download for a reload; any other download belongs
    // to the source loaded from it.
    if (tempFile) {
        *tempFile = download.FilePath();
        return LoadFile(download.FilePath(), isBase, progress, OwnedFile());
    }
    if (!LoadFile(download.FilePath(), isBase, progress, OwnedFile(download.FilePath())))
        return false;
    Remember(SourceRecord::Url, isBase, url);
    return true;
}

bool Model::LoadFromModxSite(const QString &host, const QString &login, const QString &password, bool isBase,
                             IProgress *progress)
{
    const Operation operation(this);
    ModxReader site(host, login, password);
    if (!site.Connect(progress)) {
        SetError(site.ErrorText());
        return false;
    }
    if (progress)
        site.SetProgress(progress);

    // The copy lives in the model's own folder and goes with its source.
    const QString path = TemporaryPath(QUrl(host).host().replace(QLatin1Char('.'), QLatin1Char('_')),
                                       QStringLiteral(".csv"));
    if (path.isEmpty()) {
        SetError(tr("Не удалось создать временную папку в %1").arg(QDir::toNativeSeparators(QDir::tempPath())));
        return false;
    }
    OwnedFile owned(path);

    // The copy is whole or it is not loaded: a base missing some of the
    // site's rows would mark goods the site holds as added.
    std::unique_ptr<CsvManipulator> copy(new CsvManipulator);
    bool copied = copy->Open(path, false);
    if (copied) {
        copy->WriteHeader(site.Header());
        copied = site.CopyRows(copy.get());
        copied = copy->Close() && copied && copy->Open(path, true);
    }
    if (!copied || site.RowsRead() != site.ExistDataSize()) {
        copy.reset();
        QString reason = site.Account();
        QString sentence = site.Sentence();
        if (!site.Failed()) {
            reason = tr("не удалось записать файл %1").arg(QDir::toNativeSeparators(path));
            sentence.clear();
        }
        const QString account = tr("С сайта %1 прочитано %2 строк из %3: %4")
                                        .arg(ShownAddress::Address(host))
                                        .arg(site.RowsRead())
                                        .arg(site.ExistDataSize())
                                        .arg(reason);
        // The plain sentence first, the account under it, as the network's
        // failures are told; the log has the account.
        SetError(sentence.isEmpty() ? account : sentence + QLatin1String("\n\n") + account);
        if (progress)
            progress->Report(0, 0, account);
        return false;
    }
    if (progress)
        progress->Report(0, 0,
                         tr("С сайта %1 прочитано строк: %2").arg(ShownAddress::Address(host)).arg(site.RowsRead()));

    Source source;
    source.reader = std::move(copy);
    // The source's name is shown in the window and in messages.
    source.name = ShownAddress::Address(host);
    source.path = path;
    source.ownedFile = std::move(owned);
    if (!LoadFromReader(std::move(source), isBase, progress))
        return false;
    // The site and its login; the password stays where the user keeps it,
    // also when the address was typed with it.
    Remember(SourceRecord::Site, isBase, WithoutPassword(host), login);
    return true;
}

bool Model::SaveToModxSite(const QString &host, const QString &login, const QString &password, const Filter *filter,
                           IProgress *progress)
{
    const Operation operation(this);
    ModxWriter site(host, login, password);
    if (!site.Connect(progress)) {
        SetError(site.ErrorText());
        return false;
    }
    if (progress)
        site.SetProgress(progress);

    QStringList columns = CollectHeader(&m_root, filter, true);
    for (const QLatin1String computed : {Schema::Column::OfferName, Schema::Column::IdTpl, Schema::Column::Status}) {
        if (!columns.contains(computed))
            columns.append(computed);
    }
    const QStringList &siteColumns = site.SiteHeader();
    for (int i = columns.size() - 1; i >= 0; --i) {
        if (!siteColumns.contains(columns.at(i)))
            columns.removeAt(i);
    }

    if (!WriteGoods(&site, columns, true, &m_root, filter, progress, true)) {
        site.Discard();
        const ModxWriter::Totals &totals = site.Counts();
        SetError(tr("Выгрузка на сайт %1 отменена; сайт принял строк: %2")
                         .arg(ShownAddress::Address(host))
                         .arg(totals.sent));
        if (progress)
            progress->Report(0, 0, m_lastError);
        return false;
    }
    const bool complete = site.Close();
    const ModxWriter::Totals &totals = site.Counts();
    if (!complete) {
        SetError(site.ErrorText());
        return false;
    }
    if (progress) {
        progress->Report(0, 0, tr("Сайт принял все строки: добавлено %1, изменено %2, удалено %3")
                                       .arg(totals.inserted)
                                       .arg(totals.updated)
                                       .arg(totals.deleted));
    }
    return true;
}

namespace {

// A feed loaded for an offer is listed under the offer's name, not under
// the name its server gave the download.
void NameAfterOffer(StableList<Source> &sources, int before, const Offer *offer)
{
    if (sources.size() > before && !offer->name.isEmpty())
        sources[sources.size() - 1].name = offer->name;
}

} // namespace

bool Model::LoadOffer(Offer *offer, IProgress *progress)
{
    const Operation operation(this);
    if (offer->exportUrl.isEmpty() || offer->exportLoaded)
        return true;
    const int before = m_sources.size();
    offer->exportLoaded = AddUrl(offer->exportUrl, false, progress, &offer->exportFile);
    NameAfterOffer(m_sources, before, offer);
    if (offer->exportLoaded)
        Remember(SourceRecord::OfferFeed, false, offer->name);
    return offer->exportLoaded;
}

bool Model::LoadAllOffers(IProgress *progress)
{
    const Operation operation(this);
    // Offers created while loading are appended to the list: they are
    // visited too, and have no feed address of their own.
    for (int i = 0; i < m_offers.size(); ++i) {
        if (!LoadOffer(&m_offers[i], progress))
            return false;
    }
    return true;
}

bool Model::ReloadOffer(Offer *offer, IProgress *progress)
{
    const Operation operation(this);
    if (!UnloadOffer(offer, progress))
        return false;
    // The download of the last load serves while it is there.
    const int before = m_sources.size();
    if (!offer->exportFile.isEmpty() && QFileInfo(offer->exportFile).isFile())
        offer->exportLoaded = LoadFile(offer->exportFile, false, progress, OwnedFile());
    else
        offer->exportLoaded = AddUrl(offer->exportUrl, false, progress, &offer->exportFile);
    NameAfterOffer(m_sources, before, offer);
    if (offer->exportLoaded)
        Remember(SourceRecord::OfferFeed, false, offer->name);
    return offer->exportLoaded;
}

bool Model::ReapplyRules(Offer *offer, IProgress *progress)
{
    const Operation operation(this);
    RuleReapplier reapplier(m_root, offer, progress);
    const RuleReapplier::Result result = reapplier.Run();
    // The rows were read all over the feeds: their pages go back.
    ReleaseMappedPages();
    for (const QString &warning : result.warnings)
        AddWarning(warning);
    if (!result.finished) {
        SetError(result.error);
        return false;
    }
    // Dropped goods leave the changed goods' side table with them.
    if (result.dropped > 0)
        SweepChanges();
    if (progress) {
        progress->Report(0, 0, tr("Правила оффера %1 применены: товаров %2, перенесено %3, убрано %4")
                                       .arg(offer->name)
                                       .arg(result.goods)
                                       .arg(result.moved)
                                       .arg(result.dropped));
    }
    return true;
}

bool Model::UnloadOffer(Offer *offer, IProgress *progress)
{
    if (progress && !progress->Report(0, 0, tr("Удаление старых данных"))) {
        SetError(tr("Операция отменена"));
        return false;
    }
    m_root.RemoveGoodsOfOffer(offer);
    if (!offer->exportFile.isEmpty()) {
        for (int i = m_sources.size() - 1; i >= 0; --i) {
            Source *source = &m_sources[i];
            // A converted catalogue's source reads another file than the download.
            if (source->path != offer->exportFile && source->feedPath != offer->exportFile)
                continue;
            m_root.RemoveGoodsOfSource(source);
            DropSource(source);
        }
    }
    offer->exportLoaded = false;
    offer->hasGoods = false;
    offer->priceInfo.Reset();
    SweepChanges();
    ForgetOfferFeed(offer);
    return true;
}

bool Model::DeleteOffer(Offer *offer, IProgress *progress)
{
    if (progress && !progress->Report(0, 0, tr("Удаление оффера"))) {
        SetError(tr("Операция отменена"));
        return false;
    }
    // An offer whose goods could not be taken out stays: they point at it.
    if (offer->hasGoods && !UnloadOffer(offer, progress))
        return false;
    RemoveDownload(offer);
    ForgetOfferFeed(offer);
    m_baseGoodsOfOffer.remove(offer);
    m_unchangedOfOffer.remove(offer);
    for (auto it = m_offerIndex.begin(); it != m_offerIndex.end();) {
        if (it.value() == offer)
            it = m_offerIndex.erase(it);
        else
            ++it;
    }
    const int at = m_offers.indexOf(offer);
    if (at >= 0)
        m_offers.removeAt(at);
    return true;
}

void Model::RemoveDownload(Offer *offer)
{
    // Only downloads of this model's own folder: the path came from a load
    // of this run, never from a project file.
    const QString folder = m_temporary.ExistingPath();
    if (!offer->exportFile.isEmpty() && !folder.isEmpty()
            && QFileInfo(offer->exportFile).absolutePath() == QFileInfo(folder).absoluteFilePath())
        QFile::remove(offer->exportFile);
    offer->exportFile.clear();
}

void Model::DeleteUnusedOffers()
{
    QList<Offer *> unused;
    for (Offer &offer : m_offers) {
        if (!offer.hasGoods && offer.HasNoRules())
            unused.append(&offer);
    }
    for (Offer *offer : qAsConst(unused))
        DeleteOffer(offer, nullptr);
}
