#include "session/network_search.h"

#include <algorithm>

namespace nimbrel {

namespace {
// Entries an answer is matched against: far more than anyone searches in one sitting.
constexpr std::size_t kRememberedEntries = 64;
} // namespace

NetworkSearch::NetworkSearch(Send send, QObject* parent) : QObject(parent), send_(std::move(send))
{
    timer_.setInterval(kBatchIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &NetworkSearch::sendBatch);
}

void NetworkSearch::search(const std::vector<SearchEntry>& entries)
{
    for (const SearchEntry& entry : entries) {
        remember(entry);
        for (const AddressValue address : search_addresses(entry))
            if (queued_.insert(address).second)
                queue_.push_back(address);
    }
    if (!queue_.empty() && !timer_.isActive()) {
        sent_ = failed_ = 0;
        lastError_.clear();
        timer_.start();
        // The first batch at once: a single address is searched without delay.
        sendBatch();
    }
}

void NetworkSearch::remember(const SearchEntry& entry)
{
    std::erase_if(searched_, [&](const SearchEntry& known) { return known.text == entry.text; });
    searched_.push_back(entry);
    if (searched_.size() > kRememberedEntries)
        searched_.erase(searched_.begin());
}

const SearchEntry* NetworkSearch::entryNaming(AddressValue address) const
{
    const auto found = std::find_if(searched_.rbegin(), searched_.rend(), [&](const auto& entry) {
        return entry.first <= address && address <= entry.last;
    });
    return found == searched_.rend() ? nullptr : &*found;
}

void NetworkSearch::sendBatch()
{
    for (int i = 0; i < kBatch && !queue_.empty(); ++i) {
        const AddressValue address = queue_.front();
        queue_.pop_front();
        queued_.erase(address);
        try {
            send_(address);
            ++sent_;
        } catch (const std::exception& error) {
            // A network no route leads to refuses every address of it: the others still go.
            ++failed_;
            lastError_ = error.what();
        }
    }
    if (queue_.empty()) {
        timer_.stop();
        Q_EMIT finished(sent_, failed_, lastError_);
    }
}

} // namespace nimbrel
