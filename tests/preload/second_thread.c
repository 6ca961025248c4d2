/* Loaded into a program before it starts (LD_PRELOAD), for the stop tests:
   gives it a second thread that only sleeps, with no signal held back, as
   a sanitizer's memory monitor does. */
#include <pthread.h>
#include <unistd.h>

static void* sleeper(void* unused) {
  (void)unused;
  for (;;) pause();
  return 0;
}

__attribute__((constructor)) static void start_second_thread(void) {
  pthread_t t;
  if (pthread_create(&t, 0, sleeper, 0) == 0) pthread_detach(t);
}
