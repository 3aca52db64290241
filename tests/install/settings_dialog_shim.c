/* Preloaded into xscreensaver-settings by the dialog tests, so that they need
 * neither root nor a change to the system:
 *  - SAVERS_CONFIG_DIR set: the dialog's reads of settings files from the
 *    system's directory are served from that directory instead (the dialog
 *    knows no other place);
 *  - SAVERS_OPEN_SETTINGS set: once the main window shows, its "Settings..."
 *    button is pressed, opening the saver's own settings dialog (clicking
 *    through X would race the dialog's "daemon not running" question).
 * GTK is reached through the dialog's own copy, by name, so this needs no GTK
 * headers; the few types it uses are declared here as GTK and GLib have them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char system_dir[] = "/usr/share/xscreensaver/config/"; /* the dialog's place */

/* The path to open: a settings file of the system's directory taken from
 * SAVERS_CONFIG_DIR, anything else unchanged. */
static const char* redirect(const char* path, char* buffer, size_t size)
{
    const char* dir = getenv("SAVERS_CONFIG_DIR");
    if (dir == NULL || path == NULL || strncmp(path, system_dir, sizeof system_dir - 1) != 0)
        return path;
    snprintf(buffer, size, "%s/%s", dir, path + sizeof system_dir - 1);
    return buffer;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

FILE* fopen(const char* path, const char* mode)
{
    char buffer[4096];
    return REAL(fopen)(redirect(path, buffer, sizeof buffer), mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    char buffer[4096];
    return REAL(fopen64)(redirect(path, buffer, sizeof buffer), mode);
}

int open(const char* path, int flags, ...)
{
    char buffer[4096];
    va_list more;
    va_start(more, flags);
    int mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(more, int) : 0;
    va_end(more);
    return REAL(open)(redirect(path, buffer, sizeof buffer), flags, mode);
}

int open64(const char* path, int flags, ...)
{
    char buffer[4096];
    va_list more;
    va_start(more, flags);
    int mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(more, int) : 0;
    va_end(more);
    return REAL(open64)(redirect(path, buffer, sizeof buffer), flags, mode);
}

int openat(int dir_fd, const char* path, int flags, ...)
{
    char buffer[4096];
    va_list more;
    va_start(more, flags);
    int mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(more, int) : 0;
    va_end(more);
    return REAL(openat)(dir_fd, redirect(path, buffer, sizeof buffer), flags, mode);
}

/* ---- Pressing "Settings..." ---- */
typedef struct GList {
    void* data;
    struct GList* next;
    struct GList* prev;
} GList;
typedef unsigned long GType;
typedef void (*WidgetCallback)(void* widget, void* data);
typedef int (*SourceFunc)(void* data);

static GList* (*list_toplevels)(void);        /* gtk_window_list_toplevels */
static void (*free_list)(GList*);             /* g_list_free */
static int (*is_a)(void* instance, GType);    /* g_type_check_instance_is_a */
static GType (*container_type)(void);         /* gtk_container_get_type */
static GType (*button_type)(void);            /* gtk_button_get_type */
static void (*for_all)(void*, WidgetCallback, void*); /* gtk_container_forall */
static const char* (*button_label)(void*);    /* gtk_button_get_label */
static int (*is_mapped)(void*);               /* gtk_widget_get_mapped */
static void (*press)(void*);                  /* gtk_button_clicked */

static int is_settings_button(void* widget)
{
    if (!is_a(widget, button_type()))
        return 0;
    const char* label = button_label(widget);
    return label != NULL && strcmp(label, "_Settings...") == 0;
}

static void find_button(void* widget, void* found)
{
    if (*(void**)found != NULL)
        return;
    if (is_settings_button(widget))
        *(void**)found = widget;
    else if (is_a(widget, container_type()))
        for_all(widget, find_button, found);
}

/* Runs on the dialog's main loop until the button has been pressed. */
static int press_settings(void* unused)
{
    (void)unused;
    void* found = NULL;
    GList* windows = list_toplevels();
    for (GList* w = windows; w != NULL && found == NULL; w = w->next)
        find_button(w->data, &found);
    free_list(windows);
    if (found == NULL || !is_mapped(found))
        return 1; /* look again */
    press(found);
    return 0;
}

int g_application_run(void* application, int argc, char** argv)
{
    if (getenv("SAVERS_OPEN_SETTINGS") != NULL) {
        list_toplevels = (GList * (*)(void)) dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels");
        free_list = (void (*)(GList*))dlsym(RTLD_DEFAULT, "g_list_free");
        is_a = (int (*)(void*, GType))dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a");
        container_type = (GType(*)(void))dlsym(RTLD_DEFAULT, "gtk_container_get_type");
        button_type = (GType(*)(void))dlsym(RTLD_DEFAULT, "gtk_button_get_type");
        for_all = (void (*)(void*, WidgetCallback, void*))dlsym(RTLD_DEFAULT, "gtk_container_forall");
        button_label = (const char* (*)(void*))dlsym(RTLD_DEFAULT, "gtk_button_get_label");
        is_mapped = (int (*)(void*))dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped");
        press = (void (*)(void*))dlsym(RTLD_DEFAULT, "gtk_button_clicked");
        unsigned (*add_timeout)(unsigned, SourceFunc, void*) =
            (unsigned (*)(unsigned, SourceFunc, void*))dlsym(RTLD_DEFAULT, "g_timeout_add");
        if (list_toplevels && free_list && is_a && container_type && button_type && for_all &&
            button_label && is_mapped && press && add_timeout)
            add_timeout(200, press_settings, NULL);
        else
            fprintf(stderr, "settings_dialog_shim: GTK functions not found; Settings... is not pressed\n");
    }
    int (*run)(void*, int, char**) = (int (*)(void*, int, char**))dlsym(RTLD_NEXT, "g_application_run");
    return run(application, argc, argv);
}
