/* Fails one chosen call of the program at a time, for tests/failure_points.py.
 *
 * Loaded with LD_PRELOAD, it stands between the program and the C library
 * for the calls through which the program can fail: `read` of standard input,
 * `write` of standard output, `poll`, and every allocation (malloc, calloc,
 * realloc, the aligned ones and the C++ operator new). It numbers each kind
 * of call from 1 and passes every call on unchanged, except those it is told
 * to fail:
 *
 *   FAULT_SHIM_FAULTS="read@3=EAGAIN,poll@next=EINVAL"
 *       fails the 3rd read of standard input with EAGAIN, and then the first
 *       poll after that one with EINVAL. Each fault is KIND@N=OUTCOME: KIND is
 *       read, write, poll or alloc; N a call number, or `next` for the first
 *       call of that kind after the fault before it has struck; OUTCOME an
 *       errno name, 0 (the call returns 0: a write that takes nothing) or
 *       NULL (an allocation that fails).
 *   FAULT_SHIM_LOG=FILE
 *       one line per counted call, as it happens, so that it is complete
 *       however the program ends: the kind, the call's number and what it
 *       returned (for an allocation, the bytes it asked for), and " fault" if
 *       it was made to fail: "read 5 37", "write 2 -1 fault", "alloc 9 24".
 *
 * Allocations are counted from the first read of standard input on: what
 * the C and C++ runtimes allocate to start the program is no part of a
 * session. A failed allocation returns NULL with ENOMEM. The C++ library's
 * operator new runs on malloc, and turns its NULL into std::bad_alloc: that
 * is the path a program without a sanitizer takes, so there operator new is
 * passed on uncounted and its malloc is the allocation that fails.
 *
 * The program is single-threaded, and so is this library: no locks. The
 * names of operator new are those of a 64-bit size_t.
 *
 * Under AddressSanitizer, which has its own allocator and an operator new
 * that never calls malloc, this library must come first
 * (ASAN_OPTIONS=verify_asan_link_order=0): every call it passes on goes to
 * the sanitizer's function of the same name, so memory is still allocated
 * and freed in matching pairs, and it counts each operator new as one
 * allocation and fails it by throwing std::bad_alloc itself.
 */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* ---- Configuration ------------------------------------------------------ */

enum Kind { READ, WRITE, POLL, ALLOC, KINDS };
static const char *const kind_names[KINDS] = {"read", "write", "poll", "alloc"};

enum { RETURN_ZERO = -1 };   /* outcome: the call returns 0 instead of failing */

struct Fault {
    enum Kind kind;
    long call;       /* which call of `kind` fails; 0: the first after the fault before struck */
    int error;       /* errno to fail with, or RETURN_ZERO */
    int struck;
};

static struct Fault faults[4];
static int fault_count;
static long calls[KINDS];      /* calls of each kind so far */
static int log_descriptor = -1;
static int session_started;    /* standard input has been read: allocations count */
static int sanitized;          /* AddressSanitizer's operator new stands behind ours */

static const struct { const char *name; int value; } errno_names[] = {
    {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EIO", EIO}, {"ENOSPC", ENOSPC},
    {"EINVAL", EINVAL}, {"ENOMEM", ENOMEM}, {"EPIPE", EPIPE}, {"EBADF", EBADF},
    {"EPERM", EPERM},
    {"NULL", ENOMEM}, {"0", RETURN_ZERO},
};

/* Whatever keeps this library from doing as it is told ends the program at
 * once, with status 120: a test that meant to fail a call must not pass
 * because nothing failed. */
static void refuse(const char *problem, const char *detail)
{
    char line[200];
    int length = snprintf(line, sizeof line, "fault_shim: %s: %s\n", problem, detail);
    if (length > 0 && write(2, line, (size_t)length) < 0) {
        /* nothing more to do: the status tells */
    }
    _exit(120);
}

static void parse_fault(const char *text, size_t length)
{
    char one[64];
    if (length >= sizeof one || fault_count == (int)(sizeof faults / sizeof faults[0]))
        refuse("too many or too long faults", text);
    memcpy(one, text, length);
    one[length] = '\0';

    char *at = strchr(one, '@');
    char *equals = at ? strchr(at, '=') : NULL;
    if (!equals)
        refuse("not KIND@N=OUTCOME", one);
    *at = *equals = '\0';

    struct Fault *fault = &faults[fault_count];
    int kind = 0;
    while (kind < KINDS && strcmp(one, kind_names[kind]) != 0)
        kind++;
    if (kind == KINDS)
        refuse("no such kind of call", one);
    fault->kind = (enum Kind)kind;

    if (strcmp(at + 1, "next") == 0 && fault_count > 0) {
        fault->call = 0;
    } else {
        char *end;
        fault->call = strtol(at + 1, &end, 10);
        if (*end != '\0' || fault->call < 1)
            refuse("no such call number", at + 1);
    }

    size_t name = 0;
    while (name < sizeof errno_names / sizeof errno_names[0]
           && strcmp(equals + 1, errno_names[name].name) != 0)
        name++;
    if (name == sizeof errno_names / sizeof errno_names[0])
        refuse("no such outcome", equals + 1);
    fault->error = errno_names[name].value;
    fault_count++;
}

__attribute__((constructor)) static void configure(void)
{
    sanitized = dlsym(RTLD_DEFAULT, "__asan_init") != NULL;
    const char *text = getenv("FAULT_SHIM_FAULTS");
    while (text && *text) {
        size_t length = strcspn(text, ",");
        if (length > 0)
            parse_fault(text, length);
        text += length + (text[length] == ',');
    }
    const char *log = getenv("FAULT_SHIM_LOG");
    if (log && *log) {
        log_descriptor = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (log_descriptor < 0)
            refuse("cannot open FAULT_SHIM_LOG", log);
    }
}

/* ---- Counting and striking ---------------------------------------------- */

static ssize_t (*real_write)(int, const void *, size_t);

static void *next_function(const char *name)
{
    void *function = dlsym(RTLD_NEXT, name);
    if (!function)
        refuse("nothing to pass the call on to", name);
    return function;
}

/* Logs the call just counted. errno is left as the call set it: the program
 * reads it next. */
static void log_call(enum Kind kind, long result, int struck)
{
    if (log_descriptor < 0)
        return;
    int saved = errno;
    if (!real_write)
        real_write = next_function("write");
    char line[64];
    int length = snprintf(line, sizeof line, "%s %ld %ld%s\n", kind_names[kind], calls[kind], result,
                          struck ? " fault" : "");
    if (real_write(log_descriptor, line, (size_t)length) != length)
        refuse("cannot write FAULT_SHIM_LOG", strerror(errno));
    errno = saved;
}

/* Counts a call of `kind`. The fault that strikes it, or NULL. */
static struct Fault *count(enum Kind kind)
{
    long number = ++calls[kind];
    for (int i = 0; i < fault_count; i++) {
        struct Fault *fault = &faults[i];
        if (fault->struck || fault->kind != kind)
            continue;
        int due = fault->call ? fault->call == number : faults[i - 1].struck;
        if (due) {
            fault->struck = 1;
            return fault;
        }
    }
    return NULL;
}

/* The result a struck call returns, with errno set. */
static long strike(struct Fault *fault)
{
    if (fault->error == RETURN_ZERO)
        return 0;
    errno = fault->error;
    return -1;
}

/* ---- Standard streams --------------------------------------------------- */

ssize_t read(int descriptor, void *into, size_t size)
{
    static ssize_t (*real)(int, void *, size_t);
    if (!real)
        real = next_function("read");
    if (descriptor != 0)
        return real(descriptor, into, size);
    session_started = 1;
    struct Fault *fault = count(READ);
    ssize_t result = fault ? strike(fault) : real(descriptor, into, size);
    log_call(READ, result, fault != NULL);
    return result;
}

ssize_t write(int descriptor, const void *bytes, size_t size)
{
    if (!real_write)
        real_write = next_function("write");
    if (descriptor != 1)
        return real_write(descriptor, bytes, size);
    struct Fault *fault = count(WRITE);
    ssize_t result = fault ? strike(fault) : real_write(descriptor, bytes, size);
    log_call(WRITE, result, fault != NULL);
    return result;
}

/* What a build with _FORTIFY_SOURCE calls instead of read. */
ssize_t __read_chk(int descriptor, void *into, size_t size, size_t room);
ssize_t __read_chk(int descriptor, void *into, size_t size, size_t room)
{
    if (size > room)
        abort();
    return read(descriptor, into, size);
}

int poll(struct pollfd *descriptors, nfds_t count_of, int timeout)
{
    static int (*real)(struct pollfd *, nfds_t, int);
    if (!real)
        real = next_function("poll");
    struct Fault *fault = count(POLL);
    int result = fault ? (int)strike(fault) : real(descriptors, count_of, timeout);
    log_call(POLL, result, fault != NULL);
    return result;
}

/* ---- Allocations -------------------------------------------------------- */

/* Inside an operator new that is counted already: the malloc or the other
 * operator new it may call is the same allocation. */
static int inside;
/* Looking a function up with dlsym, which might allocate itself. */
static int looking_up;

static void leave(int *unused)
{
    (void)unused;
    inside--;
}
/* Raises `inside` until the end of the block, however the block is left (an
 * exception included: this file is built with -fexceptions). */
#define INSIDE inside++; int inside_until_here __attribute__((cleanup(leave))) = 0; (void)inside_until_here

/* Whether this allocation of `size` bytes is to fail; counts it if the
 * session has begun, and logs its size. */
static int allocation_fails(size_t size)
{
    if (inside || looking_up || !session_started)
        return 0;
    struct Fault *fault = count(ALLOC);
    log_call(ALLOC, size > LONG_MAX ? LONG_MAX : (long)size, fault != NULL);
    return fault != NULL;
}

/* `real`: the function of the same name that this one stands in front of. */
#define REAL(function) \
    static __typeof__(function) *real; \
    if (!real) { \
        if (looking_up) {   /* the lookup allocates: it must do without */ \
            errno = ENOMEM; \
            return NULL; \
        } \
        looking_up = 1; \
        real = (__typeof__(function) *)next_function(#function); \
        looking_up = 0; \
    }

void *malloc(size_t size)
{
    REAL(malloc);
    if (allocation_fails(size)) {
        errno = ENOMEM;
        return NULL;
    }
    return real(size);
}

void *calloc(size_t count_of, size_t size)
{
    REAL(calloc);
    if (allocation_fails(count_of != 0 && size > SIZE_MAX / count_of ? SIZE_MAX : count_of * size)) {
        errno = ENOMEM;
        return NULL;
    }
    return real(count_of, size);
}

void *realloc(void *old, size_t size)
{
    REAL(realloc);
    if (allocation_fails(size)) {
        errno = ENOMEM;
        return NULL;
    }
    return real(old, size);
}

/* Aligned memory: what the C++ library's operator new for an over-aligned
 * type runs on (the records' chunks and the index ask for large pages). */
void *aligned_alloc(size_t alignment, size_t size)
{
    REAL(aligned_alloc);
    if (allocation_fails(size)) {
        errno = ENOMEM;
        return NULL;
    }
    return real(alignment, size);
}

void *memalign(size_t alignment, size_t size)
{
    REAL(memalign);
    if (allocation_fails(size)) {
        errno = ENOMEM;
        return NULL;
    }
    return real(alignment, size);
}

int posix_memalign(void **memory, size_t alignment, size_t size)
{
    static __typeof__(posix_memalign) *real;
    if (!real) {
        if (looking_up)
            return ENOMEM;
        looking_up = 1;
        real = (__typeof__(posix_memalign) *)next_function("posix_memalign");
        looking_up = 0;
    }
    if (allocation_fails(size))
        return ENOMEM;
    return real(memory, alignment, size);
}

/* std::bad_alloc, thrown by the C++ library's own function for it. */
static void throw_bad_alloc(void)
{
    void (*thrower)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "_ZSt17__throw_bad_allocv");
    if (!thrower)
        refuse("cannot throw std::bad_alloc", "no std::__throw_bad_alloc");
    thrower();
}

/* One operator new by its mangled name: its parameters, the arguments it
 * passes on, and what it does when it is to fail. */
#define OPERATOR_NEW(name, parameters, arguments, fail) \
    void *name parameters; \
    void *name parameters \
    { \
        REAL(name); \
        if (!sanitized)   /* the library's own, which counts in malloc */ \
            return real arguments; \
        if (allocation_fails(size)) { \
            fail; \
        } \
        INSIDE; \
        return real arguments; \
    }
#define THROWS throw_bad_alloc(); return NULL
#define RETURNS_NULL errno = ENOMEM; return NULL

/* new and new[]; with std::nothrow; with an alignment; with both. */
OPERATOR_NEW(_Znwm, (size_t size), (size), THROWS)
OPERATOR_NEW(_Znam, (size_t size), (size), THROWS)
OPERATOR_NEW(_ZnwmRKSt9nothrow_t, (size_t size, const void *nothrow), (size, nothrow), RETURNS_NULL)
OPERATOR_NEW(_ZnamRKSt9nothrow_t, (size_t size, const void *nothrow), (size, nothrow), RETURNS_NULL)
OPERATOR_NEW(_ZnwmSt11align_val_t, (size_t size, size_t alignment), (size, alignment), THROWS)
OPERATOR_NEW(_ZnamSt11align_val_t, (size_t size, size_t alignment), (size, alignment), THROWS)
OPERATOR_NEW(_ZnwmSt11align_val_tRKSt9nothrow_t, (size_t size, size_t alignment, const void *nothrow),
             (size, alignment, nothrow), RETURNS_NULL)
OPERATOR_NEW(_ZnamSt11align_val_tRKSt9nothrow_t, (size_t size, size_t alignment, const void *nothrow),
             (size, alignment, nothrow), RETURNS_NULL)
