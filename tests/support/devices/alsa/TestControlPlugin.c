/* A user-space ALSA control device for the tests ("tvstest"): the mixer elements of a small card
 * (Master, Aux, Line, CD on the playback side; Aux, Line, Mic on the capture side) kept in memory
 * for the life of the process. Writes outside an element's range are clamped, as drivers do. */

#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <stdlib.h>
#include <string.h>

/* One mixer element. Its place in the table below is both its listing offset and the key that
   find_elem returns and the other callbacks take. */
struct element {
    const char* name;
    int type; /* SND_CTL_ELEM_TYPE_BOOLEAN or _INTEGER */
    /* Channels in use, 1 or 2; it must not exceed the size of `value`. With 1, the second value is
       neither read nor written. */
    unsigned int count;
    long min, max;
    long value[2];
};

/* Static and writable, so values outlast a closed handle and are shared by every handle in the
   process. Names must be unique, as lookup goes by name alone and stops at the first match. */
static struct element elements[] = {
    {"Master Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1, {1, 1}},
    {"Master Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31, {20, 20}},
    {"Aux Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 1, 0, 1, {1, 1}},
    {"Aux Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31, {16, 16}},
    {"Line Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1, {1, 1}},
    {"Line Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31, {16, 16}},
    {"CD Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31, {16, 16}},
    {"Aux Capture Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 1, 0, 1, {1, 1}},
    {"Aux Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 15, {15, 15}},
    {"Line Capture Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 1, 0, 1, {0, 0}},
    {"Line Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 15, {15, 15}},
    {"Mic Capture Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 1, 0, 1, {0, 0}},
    {"Mic Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 1, 0, 15, {15, 15}},
};
#define ELEMENTS (sizeof elements / sizeof elements[0])

typedef struct {
    snd_ctl_ext_t ext;
} tvstest_t;

/* private_data is the whole tvstest_t with `ext` inside it, so one free releases both; the element
   values stay. */
static void tvstest_close(snd_ctl_ext_t* ext) {
    free(ext->private_data);
}

static int tvstest_elem_count(snd_ctl_ext_t* ext) {
    (void)ext;
    return (int)ELEMENTS;
}

/* Fills in only interface and name. */
static int tvstest_elem_list(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
    (void)ext;
    if (offset >= ELEMENTS) return -EINVAL;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, elements[offset].name);
    return 0;
}

/* The loop index becomes the key; for "Aux Playback Volume" that is 3. */
static snd_ctl_ext_key_t tvstest_find_elem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
    (void)ext;
    const char* name = snd_ctl_elem_id_get_name(id);
    for (unsigned int i = 0; i < ELEMENTS; ++i)
        if (strcmp(name, elements[i].name) == 0) return i;
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

static int tvstest_get_attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc,
                                 unsigned int* count) {
    (void)ext;
    if (key >= ELEMENTS) return -EINVAL;
    *type = elements[key].type;
    *acc = SND_CTL_EXT_ACCESS_READWRITE;
    *count = elements[key].count;
    return 0;
}

static int tvstest_get_integer_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin, long* imax,
                                    long* istep) {
    (void)ext;
    if (key >= ELEMENTS) return -EINVAL;
    *imin = elements[key].min;
    *imax = elements[key].max;
    *istep = 1;
    return 0;
}

/* Serves switches as well as volumes, since ALSA passes boolean values through the integer
   callbacks. Only `count` entries of `value` are filled. */
static int tvstest_read_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
    (void)ext;
    if (key >= ELEMENTS) return -EINVAL;
    for (unsigned int i = 0; i < elements[key].count; ++i)
        value[i] = elements[key].value[i];
    return 0;
}

/* Returns 1 when a stored value changed, 0 when none did, following the ALSA convention. Writing
   40, 20 to a Master volume at 20, 20 stores 31, 20 and returns 1; the same write again returns 0. */
static int tvstest_write_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
    (void)ext;
    if (key >= ELEMENTS) return -EINVAL;
    struct element* e = &elements[key];
    int changed = 0;
    for (unsigned int i = 0; i < e->count; ++i) {
        /* Clamped before the comparison, so an excessive value counts as a change only if the
           limit was not already stored. */
        long v = value[i] < e->min ? e->min : value[i] > e->max ? e->max : value[i];
        changed |= v != e->value[i];
        e->value[i] = v;
    }
    return changed;
}

/* -EAGAIN means that no event is waiting. Writes are not announced here, so a reader sees them by
   reading the element again. */
static int tvstest_read_event(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned int* mask) {
    (void)ext;
    (void)id;
    (void)mask;
    return -EAGAIN;
}

static const snd_ctl_ext_callback_t callbacks = {
    .close = tvstest_close,
    .elem_count = tvstest_elem_count,
    .elem_list = tvstest_elem_list,
    .find_elem = tvstest_find_elem,
    .get_attribute = tvstest_get_attribute,
    .get_integer_info = tvstest_get_integer_info,
    .read_integer = tvstest_read_integer,
    .write_integer = tvstest_write_integer,
    .read_event = tvstest_read_event,
};

/* ALSA calls this to open the device; `handlep`, `name` and `mode` are parameters supplied by the
   macro. */
SND_CTL_PLUGIN_DEFINE_FUNC(tvstest) {
    (void)root;
    (void)conf;
    /* The zeroed memory also ends the strings below, as each strncpy leaves the last byte alone. */
    tvstest_t* t = calloc(1, sizeof *t);
    if (!t) return -ENOMEM;
    t->ext.version = SND_CTL_EXT_VERSION;
    t->ext.card_idx = 0;
    strncpy(t->ext.id, "tvstest", sizeof t->ext.id - 1);
    strncpy(t->ext.driver, "tvstest", sizeof t->ext.driver - 1);
    strncpy(t->ext.name, "Loopcraft Test Audio", sizeof t->ext.name - 1);
    strncpy(t->ext.longname, "Loopcraft Test Audio (user-space control)", sizeof t->ext.longname - 1);
    strncpy(t->ext.mixername, "Loopcraft Test Mixer", sizeof t->ext.mixername - 1);
    /* There is no descriptor to poll, in keeping with read_event having nothing to deliver. */
    t->ext.poll_fd = -1;
    t->ext.callback = &callbacks;
    /* Must be set before the handle is in use, because tvstest_close frees through it. */
    t->ext.private_data = t;
    int err = snd_ctl_ext_create(&t->ext, name, mode);
    if (err < 0) {
        /* No handle is passed to the caller on failure, so the memory is released here. */
        free(t);
        return err;
    }
    *handlep = t->ext.handle;
    return 0;
}

/* Exports the symbol by which ALSA finds the open function for the control type "tvstest". */
SND_CTL_PLUGIN_SYMBOL(tvstest);
