#include "model/ThumbnailCache.h"

#include <QByteArray>
#include <QCache>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qs::ThumbnailCache {

namespace {

// One file at one size; sizes that differ only in their fraction share a key.
struct Key {
    std::string path;
    int size;
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
    size_t operator()(const Key& key) const noexcept
    {
        return std::hash<std::string>()(key.path) ^ (std::hash<int>()(key.size) * 0x9e3779b97f4a7c15ULL);
    }
};

// A generation under way. The ticket is the identity of the cache's request: an answer counts
// only while the request it belongs to is the one pending under its key, so the late answer
// of a cancelled request can neither mark the file as without thumbnail nor take the
// completion of the request that replaced it.
struct Pending {
    std::uint64_t ticket = 0;
    ThumbnailGenerator::RequestID request = 0;
    // Every caller waiting, in the order they asked.
    std::vector<std::pair<WaitID, Completion>> waiters;
};

struct State {
    QCache<QByteArray, QImage> images {imageStoreKiB};
    std::unordered_set<Key, KeyHash> withoutThumbnail;
    std::unordered_map<Key, Pending, KeyHash> requests;
    ThumbnailGenerator* generator = nullptr;
    std::uint64_t nextTicket = 1;
    WaitID nextWait = 1;
};

State& state()
{
    static State* shared = new State; // process-wide, alive until the end
    return *shared;
}

ThumbnailGenerator& generator()
{
    return state().generator ? *state().generator : ThumbnailGenerator::shared();
}

std::optional<Key> makeKey(const FileURL& url, double size)
{
    // A size that is no number or does not fit an int has no key (and no thumbnail).
    if (!std::isfinite(size) || size < 0 || size >= double(INT_MAX))
        return std::nullopt;
    return Key {url.path(), int(size)};
}

QByteArray textKey(const Key& key)
{
    return QByteArray::fromStdString(key.path) + '#' + QByteArray::number(key.size);
}

void recordWithoutThumbnail(const Key& key)
{
    std::unordered_set<Key, KeyHash>& without = state().withoutThumbnail;
    if (without.size() >= withoutThumbnailLimit)
        without.clear();
    without.insert(key);
}

void store(const Key& key, const QImage& image)
{
    const qsizetype kib = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    state().images.insert(textKey(key), new QImage(image), int(std::min<qsizetype>(kib, imageStoreKiB)));
}

void answered(const Key& key, std::uint64_t ticket, std::optional<QImage> image)
{
    auto& requests = state().requests;
    const auto found = requests.find(key);
    if (found == requests.end() || found->second.ticket != ticket)
        return; // cancelled, cleared or replaced: not this request's key any more
    const auto waiters = std::move(found->second.waiters);
    requests.erase(found);
    if (!image || image->isNull()) {
        recordWithoutThumbnail(key);
        return;
    }
    store(key, *image);
    for (const auto& [wait, completion] : waiters)
        if (completion)
            completion(*image);
}

} // namespace

std::optional<QImage> thumbnail(const FileURL& url, double size, double scale, Completion completion, WaitID* wait)
{
    if (wait)
        *wait = 0;
    const std::optional<Key> key = makeKey(url, size);
    if (!key)
        return std::nullopt;
    State& shared = state();
    if (const QImage* cached = shared.images.object(textKey(*key)))
        return *cached;
    if (shared.withoutThumbnail.contains(*key))
        return std::nullopt;
    const WaitID waitID = shared.nextWait++;
    if (wait)
        *wait = waitID;
    if (const auto pending = shared.requests.find(*key); pending != shared.requests.end()) {
        pending->second.waiters.emplace_back(waitID, std::move(completion));
        return std::nullopt;
    }

    const std::uint64_t ticket = shared.nextTicket++;
    Pending& pending = shared.requests[*key];
    pending.ticket = ticket;
    pending.waiters.emplace_back(waitID, std::move(completion));
    const ThumbnailRequest request {key->path, double(key->size), scale};
    const ThumbnailGenerator::RequestID id = generator().generate(
        request, [key = *key, ticket](std::optional<QImage> image) { answered(key, ticket, std::move(image)); });
    // The generator may have answered already; only a request still pending keeps its id.
    if (const auto found = shared.requests.find(*key); found != shared.requests.end() && found->second.ticket == ticket)
        found->second.request = id;
    return std::nullopt;
}

std::optional<QImage> cachedImage(const FileURL& url, double size)
{
    const std::optional<Key> key = makeKey(url, size);
    if (!key)
        return std::nullopt;
    if (const QImage* cached = state().images.object(textKey(*key)))
        return *cached;
    return std::nullopt;
}

void cancel(const FileURL& url, double size, std::optional<WaitID> wait)
{
    const std::optional<Key> key = makeKey(url, size);
    if (!key)
        return;
    auto& requests = state().requests;
    const auto found = requests.find(*key);
    if (found == requests.end())
        return;
    auto& waiters = found->second.waiters;
    if (wait) {
        std::erase_if(waiters, [&](const auto& waiter) { return waiter.first == *wait; });
        if (!waiters.empty())
            return; // others still wait for the same generation
    }
    const ThumbnailGenerator::RequestID request = found->second.request;
    requests.erase(found);
    generator().cancel(request);
}

void clear()
{
    State& shared = state();
    shared.images.clear();
    shared.withoutThumbnail.clear();
    // Forget first: a generator that answers while being cancelled finds nothing pending.
    const auto pending = std::move(shared.requests);
    shared.requests.clear();
    for (const auto& [key, request] : pending)
        generator().cancel(request.request);
}

void setGenerator(ThumbnailGenerator* replacement)
{
    clear();
    state().generator = replacement;
}

bool isPending(const FileURL& url, double size)
{
    const std::optional<Key> key = makeKey(url, size);
    return key && state().requests.contains(*key);
}

std::size_t withoutThumbnailCount()
{
    return state().withoutThumbnail.size();
}

bool isLegibleAt(const QImage& image, double points)
{
    if (image.isNull())
        return false;
    const double longer = std::max(image.width(), image.height());
    const double shorter = std::min(image.width(), image.height());
    return shorter * std::min(points, longer) / longer >= minimumShownSide;
}

} // namespace qs::ThumbnailCache
