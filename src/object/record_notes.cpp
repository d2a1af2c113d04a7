// Notes of what the swap file's structure records hold.
#include "object/record_notes.h"

#include <unordered_map>

#include "object/loading.h"
#include "store/record_sums.h"

namespace kelp {

namespace {

struct Note {
    RecordSum sum;
    RecordNote what;
};

// Records with more references than this are not noted: a check loads them as before.
constexpr size_t kMostReferences = 32;
// Bounds the bookkeeping, as the sums bound theirs.
constexpr size_t kMostNotes = 1u << 20;

std::unordered_map<uint32_t, Note> g_notes;   // by record number

bool in_swap_file(const Value* ref) { return ref && !ref->memlink() && ref->file() == 1 && ref->datum() != 0; }

}  // namespace

void note_written_record(const Value* ref, const uint8_t* rec, size_t n) {
    if (!in_swap_file(ref)) return;
    // The record's sum is of the bytes it holds as last written in full: these, just written.
    Note note;
    bool summed = record_sum(1, ref->datum(), &note.sum) && note.sum.length == n;
    auto it = g_notes.find(ref->datum());
    if (summed && it != g_notes.end() && it->second.sum == note.sum) return;   // the bytes noted already
    if (!summed ||
        !swap_record_references(rec, n, ref->datum(), &note.what.references, &note.what.elements,
                                &note.what.head_flags) ||
        note.what.references.size() > kMostReferences) {
        if (it != g_notes.end()) g_notes.erase(it);
        return;
    }
    if (g_notes.size() >= kMostNotes) g_notes.clear();
    g_notes[ref->datum()] = std::move(note);
}

const RecordNote* record_note(const Value* ref) {
    if (g_notes.empty() || !in_swap_file(ref)) return nullptr;
    auto it = g_notes.find(ref->datum());
    if (it == g_notes.end()) return nullptr;
    RecordSum now;
    if (!record_sum(1, ref->datum(), &now) || now != it->second.sum) return nullptr;
    return &it->second.what;
}

size_t record_note_count() { return g_notes.size(); }

}  // namespace kelp
