#pragma once
// Searches networks a broadcast does not reach: "find_QUORIX" to every address the entries name,
// a batch at a time on a timer, so that a /20 (4,096 addresses) goes out in about two seconds
// without flooding the link or the routers on the way. It remembers which entry named which
// address, so that an answer can say which search found its device.

#include "util/search_entries.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace nimbrel {

class NetworkSearch : public QObject {
    Q_OBJECT
public:
    // Sends the search to one address; throws on failure (the platform's text).
    using Send = std::function<void(AddressValue address)>;

    static constexpr int kBatch = 16;          // addresses per tick
    static constexpr int kBatchIntervalMs = 8; // 2,000 a second: a /20 in about 2 s

    explicit NetworkSearch(Send send, QObject* parent = nullptr);

    // Queues the entries' addresses, each once however many entries name it, and sends them
    // from the event loop. Addresses still queued from an earlier search keep their place.
    void search(const std::vector<SearchEntry>& entries);
    bool isRunning() const { return !queue_.empty(); }
    int pending() const { return static_cast<int>(queue_.size()); }

    // The entry searched last that names the address; nullptr when no search named it.
    const SearchEntry* entryNaming(AddressValue address) const;

Q_SIGNALS:
    // Every queued address has been sent to, or tried: failed of them were refused by the
    // platform, the last with this text.
    void finished(int sent, int failed, const std::string& lastError);

private:
    void sendBatch();
    void remember(const SearchEntry& entry);

    Send send_;
    QTimer timer_;
    std::deque<AddressValue> queue_;
    std::unordered_set<AddressValue> queued_;
    // Entries searched so far, the last one searched at the back; bounded, oldest dropped.
    std::vector<SearchEntry> searched_;
    int sent_ = 0;
    int failed_ = 0;
    std::string lastError_;
};

} // namespace nimbrel
