// Clang's thread-safety attributes: locking contracts that the compiler checks. They say which
// mutex guards which field, which function needs a mutex held and which must be called without
// it. The thread-safety build (-Wthread-safety) checks them; on compilers other than Clang the
// macros are empty.
//
// A field that only one thread ever touches carries no annotation: its comment names the thread.
#pragma once

#if defined(__clang__)
#define VELKARO_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define VELKARO_THREAD_ANNOTATION(attribute)
#endif

// A class whose objects are locks (name is how the warnings call them: "mutex").
#define CAPABILITY(name) VELKARO_THREAD_ANNOTATION(capability(name))
// A class whose objects hold a lock from their construction to their destruction.
#define SCOPED_CAPABILITY VELKARO_THREAD_ANNOTATION(scoped_lockable)

// A field that may be read only with the mutex held (shared or exclusively) and written only
// with it held exclusively.
#define GUARDED_BY(mutex) VELKARO_THREAD_ANNOTATION(guarded_by(mutex))

// A function that its caller must call with the mutexes held exclusively.
#define REQUIRES(...) VELKARO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the mutexes itself, so its caller must not hold them.
#define EXCLUDES(...) VELKARO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// A function that returns with the mutexes held, exclusively or shared; with no argument, the
// object it is called on.
#define ACQUIRE(...) VELKARO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) VELKARO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
// A function that releases the mutexes, held exclusively or shared; with no argument, the object
// it is called on, or for a scoped lock whatever it holds.
#define RELEASE(...) VELKARO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) VELKARO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
