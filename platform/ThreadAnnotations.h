#pragma once
// Attributes for clang's thread-safety analysis (-Wthread-safety): which
// mutex guards a member, which a function needs held, takes or gives back.
// Other compilers see nothing.

#if defined(__clang__)
#define ITE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ITE_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ITE_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ITE_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ITE_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ITE_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) ITE_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) ITE_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) ITE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) ITE_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) ITE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) ITE_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) ITE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) ITE_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) ITE_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ITE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) ITE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ITE_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) ITE_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS ITE_THREAD_ANNOTATION(no_thread_safety_analysis)
