#include "app/window_worker.h"

#include <QEventLoop>

#include <utility>

WindowWorker::WindowWorker(QObject* parent)
    : QObject(parent), worker_([this] { QMetaObject::invokeMethod(this, "OnSignal", Qt::QueuedConnection); }) {}

WindowWorker::~WindowWorker() {
  closing_ = true;
  HaltAndWait();
}

int WindowWorker::Start(platform::Worker::Job job, std::function<void()> ended) {
  TellEnd();  // the last run's, if its signal has not come yet
  ended_ = std::move(ended);
  return worker_.Start(std::move(job));
}

void WindowWorker::Halt() {
  worker_.Halt();
  emit halted();
}

void WindowWorker::Wait(Until until) {
  while (!worker_.Reached(until)) {
    QEventLoop loop;
    loops_.push_back(&loop);
    // A signal that came before the loop runs is queued and quits it.
    if (!worker_.Reached(until)) loop.exec(QEventLoop::ExcludeUserInputEvents);
    loops_.pop_back();
  }
  TellEnd();
}

void WindowWorker::OnSignal() {
  // Every wait looks again, the outer ones too: each goes on waiting unless
  // what it waits for has come.
  for (QEventLoop* loop : loops_) loop->quit();
  TellEnd();
}

void WindowWorker::TellEnd() {
  if (worker_.Running() || told_ == worker_.Serial()) return;
  told_ = worker_.Serial();
  worker_.Join();
  if (ended_ && !closing_) std::exchange(ended_, nullptr)();
}
