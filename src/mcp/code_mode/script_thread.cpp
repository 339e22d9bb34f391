// POSIX threads, because std::thread cannot choose its stack size.
#include "mcp/code_mode/script_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace sandbox {
namespace {

// Runs a callable on a newly created thread with a chosen stack size and blocks until it ends. The
// job record lives on the caller's stack and carries the callable in and an exception's text back
// out; the join keeps it alive long enough and orders the thread's write before the caller's read.
struct ThreadJob {
  const std::function<void()>* work;
  std::optional<std::string> fault;
};

void* run_job(void* opaque) {
  auto* job = static_cast<ThreadJob*>(opaque);
  // An exception leaving a thread's start routine would end the process, so each is turned into
  // text here.
  try {
    (*job->work)();
  } catch (const std::exception& error) {
    job->fault = error.what();
  } catch (...) {
    job->fault = "unknown failure";
  }
  return nullptr;
}

}  // namespace

base::Status run_on_script_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0)
    return base::fail("thread attributes: {}", std::strerror(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  ThreadJob job{&work, std::nullopt};
  pthread_t thread{};
  // A refused stack size skips the create and shares its error path, after the attributes are
  // destroyed.
  if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) return base::fail("cannot start the script thread: {}", std::strerror(error));
  pthread_join(thread, nullptr);
  if (job.fault) return base::fail(std::move(*job.fault));
  return {};
}

}  // namespace sandbox
