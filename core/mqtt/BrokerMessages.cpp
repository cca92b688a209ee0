/*
 * Writes run events and owner words as JSON text, and reads those two and incoming laps back. The
 * writers join the text by hand and pass the free strings through JsonText, while the readers go
 * through nlohmann/json. Each reader checks that the text is an object, fills a local struct field
 * by field, checks ranges where it has any, and only then assigns the caller's struct. A refused
 * message therefore leaves that struct untouched and gives its reason in why. Fields no reader
 * asks for are ignored.
 */
#include "BrokerMessages.h"

#include "Json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using nlohmann::json;

// Indexed by RunEvent::Kind, so the order must match the enum; ParseRunEvent searches the same
// table to turn a name back into a kind.
constexpr const char* KIND_NAMES[] = {"start", "lap", "back", "held", "decided", "stop"};

bool ParseObject(const std::string& text, json* parsed, std::string* why) {
    *parsed = json::parse(text, nullptr, false);
    // With exceptions off, malformed text comes back as a discarded value instead of a throw.
    // Valid JSON such as [1] or 5 is refused too, since the readers look fields up by name.
    if (parsed->is_discarded() || !parsed->is_object()) {
        *why = "not a JSON object";
        return false;
    }
    return true;
}

// A whole number of the JSON that fits T (a float, or one too big, does not:
// nlohmann's own conversion would cut it).
template <typename T> bool Whole(const json& value, T* out) {
    if (!value.is_number_integer())
        return false;
    // The parser stores non-negative numbers as unsigned, so they are compared as uint64_t: read
    // as int64_t, one above its maximum would turn negative. For a 32-bit T, 4294967297 is refused
    // here, where a plain cast would give 1.
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            return false;
        *out = static_cast<T>(u);
        return true;
    }
    const int64_t i = value.get<int64_t>();
    if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        i > static_cast<int64_t>(std::numeric_limits<T>::max()))
        return false;
    *out = static_cast<T>(i);
    return true;
}

// The field `name` of `object` into `value`: a text, a whole number or an
// array of them; false with why when it is missing (and `needed`) or of
// another kind.
template <typename T>
bool Field(const json& object, const char* name, T* value, std::string* why, bool needed = true) {
    const auto found = object.find(name);
    // A missing optional field leaves value at its default and counts as success. One that is
    // present with the wrong type, null included, still fails.
    if (found == object.end()) {
        if (needed)
            *why = std::string("no \"") + name + "\"";
        return !needed;
    }
    bool ok = false;
    if constexpr (std::is_same_v<T, std::string>) {
        ok = found->is_string();
        if (ok)
            *value = found->template get<std::string>();
    } else if constexpr (std::is_integral_v<T>) {
        ok = Whole(*found, value);
    } else {
        ok = found->is_array();
        value->clear();
        // Stops at the first item that doesn't fit; value then holds a partial list, which the
        // caller must not use.
        for (size_t i = 0; ok && i < found->size(); ++i) {
            typename T::value_type item{};
            ok = Whole((*found)[i], &item);
            value->push_back(item);
        }
    }
    if (!ok)
        *why = std::string("\"") + name + "\" is not what it should be";
    return ok;
}

bool KeyValid(const std::string& key) {
    if (key.empty() || key.size() > 200)
        return false;
    // Taken as unsigned, bytes of 0x80 and up fail the upper bound; space (0x20) and DEL (0x7F)
    // fall just outside the range.
    for (const unsigned char c : key)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

} // namespace

const char* RunEventKindName(RunEvent::Kind kind) {
    return KIND_NAMES[static_cast<int>(kind)];
}

std::string RunEventJson(const RunEvent& e) {
    std::string text =
        "{\"run\":" + std::to_string(e.run) + ",\"seq\":" + std::to_string(e.seq) +
        ",\"event\":\"" + RunEventKindName(e.kind) + "\",\"time\":" + std::to_string(e.timeMs) +
        ",\"teams\":" + std::to_string(e.teams) + ",\"loops\":" + std::to_string(e.loops);
    // Left out when 0, which ParseRunEvent reads back as the default 0. The other optional fields
    // below work the same way.
    if (e.team > 0)
        text += ",\"team\":" + std::to_string(e.team);
    text += ",\"counts\":[";
    // Every slot is written, even when fewer teams run, because ParseRunEvent insists on exactly
    // TEAM_COUNT_MAX counts.
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        text += (i ? "," : "") + std::to_string(e.counts[i]);
    text += "]";
    if (!e.source.empty())
        text += ",\"source\":" + JsonText(e.source);
    if (!e.key.empty())
        text += ",\"key\":" + JsonText(e.key);
    if (e.held > 0)
        text += ",\"held\":" + std::to_string(e.held) + ",\"since\":" + std::to_string(e.sinceMs);
    if (!e.decision.empty())
        text += ",\"decision\":" + JsonText(e.decision);
    return text + "}";
}

bool ParseRunEvent(const std::string& text, RunEvent* event, std::string* why) {
    json o;
    if (!ParseObject(text, &o, why))
        return false;
    RunEvent e;
    std::string kind;
    std::vector<int32_t> counts;
    // The chain stops at the first field that fails, so why names that one.
    if (!Field(o, "run", &e.run, why) || !Field(o, "seq", &e.seq, why) ||
        !Field(o, "event", &kind, why) || !Field(o, "time", &e.timeMs, why) ||
        !Field(o, "teams", &e.teams, why) || !Field(o, "loops", &e.loops, why) ||
        !Field(o, "counts", &counts, why) || !Field(o, "team", &e.team, why, false) ||
        !Field(o, "source", &e.source, why, false) || !Field(o, "key", &e.key, why, false) ||
        !Field(o, "held", &e.held, why, false) || !Field(o, "since", &e.sinceMs, why, false) ||
        !Field(o, "decision", &e.decision, why, false))
        return false;
    bool known = false;
    for (int i = 0; i < 6; ++i)
        if (kind == KIND_NAMES[i]) {
            e.kind = static_cast<RunEvent::Kind>(i);
            known = true;
        }
    if (!known) {
        *why = "an event of no known kind: " + kind;
        return false;
    }
    // A team of 0 passes, since it stands for an event without a team, and so does a seq of 0,
    // which START has. The size check also keeps the copy below within counts.
    if (counts.size() != TEAM_COUNT_MAX || e.teams < 0 || e.teams > TEAM_COUNT_MAX || e.team < 0 ||
        e.team > TEAM_COUNT_MAX || e.seq < 0 || e.run <= 0) {
        *why = "numbers out of range";
        return false;
    }
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        e.counts[i] = counts[i];
    *event = e;
    return true;
}

std::string OwnerWordJson(const OwnerWord& w) {
    return "{\"state\":" + JsonText(w.state) + ",\"id\":" + JsonText(w.id) +
           ",\"term\":" + std::to_string(w.term) + ",\"since\":" + std::to_string(w.sinceMs) + "}";
}

bool ParseOwnerWord(const std::string& text, OwnerWord* word, std::string* why) {
    json o;
    if (!ParseObject(text, &o, why))
        return false;
    OwnerWord w;
    // Only since may be missing, and then stays 0.
    if (!Field(o, "state", &w.state, why) || !Field(o, "id", &w.id, why) ||
        !Field(o, "term", &w.term, why) || !Field(o, "since", &w.sinceMs, why, false))
        return false;
    *word = w;
    return true;
}

bool ParseBrokerLap(const std::string& text, BrokerLap* lap, std::string* why) {
    json o;
    if (!ParseObject(text, &o, why))
        return false;
    BrokerLap l;
    if (!Field(o, "team", &l.team, why) || !Field(o, "key", &l.key, why))
        return false;
    // Unlike in a run event, team 0 is refused: a lap has to belong to a team.
    if (l.team < 1 || l.team > TEAM_COUNT_MAX) {
        *why = "\"team\" is 1 to " + std::to_string(TEAM_COUNT_MAX);
        return false;
    }
    if (!KeyValid(l.key)) {
        *why = "\"key\" is 1 to 200 visible ASCII characters";
        return false;
    }
    *lap = l;
    return true;
}
