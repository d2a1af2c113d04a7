// Loading stored records back into memory forms.
#include "object/loading.h"

#include <cstring>

#include "object/caches.h"
#include "object/memory.h"
#include "object/structure.h"

namespace kelp {

namespace {
bool g_reload = false;
}  // namespace

bool& reload_flag() { return g_reload; }

Image* enter_loaded_image(Image* fresh) {
    if (!fresh) return nullptr;
    Value* found = find_record(&fresh->head);
    if (!found || !found->is_object_type() || !(found->tf() & F_HEAD)) {
        enter_record(&fresh->head);
        return fresh;
    }
    Image* kept = image_of(found);
    if (kept == fresh) return kept;
    kept->next_line = fresh->next_line;
    kept->first_line = fresh->first_line == fresh ? kept : nullptr;
    std::memcpy(kept->line_count_b, fresh->line_count_b, sizeof kept->line_count_b);
    if (g_reload) {
        const char* t = fresh->text;
        size_t n = t ? std::strlen(t) : 0;
        size_t have = kept->text ? std::strlen(kept->text) : 0;
        if (kept->text && n > 0 && have >= n)
            std::memcpy(kept->text, t, n + 1);
        else
            set_image_text(kept, t, "ARRTXT");
        kept->indentation = leading_spaces(kept->text);
    }
    free_object(fresh);
    return kept;
}

Value* load_object(const Value*) { return nullptr; }
Value* materialise_stored_string(const Value*) { return nullptr; }
bool stored_string_text(const Value*, char*, size_t) { return false; }

}  // namespace kelp
