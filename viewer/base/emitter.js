// A small event emitter over a fixed list of event names: `on` returns the unsubscribe
// function, and a handler that throws does not keep the other handlers from being called.

export class Emitter {
  /**
   * @param {Iterable<string>} names every event this emitter may carry; any other name is a
   *   programming error and throws
   * @param {(error: unknown, name: string) => void} onHandlerError where a throwing handler's
   *   error goes (the console by default)
   */
  constructor(names, onHandlerError = (error, name) => console.error(`Ошибка обработчика события «${name}»`, error)) {
    this.handlers = new Map([...names].map((name) => [name, new Set()]));
    this.onHandlerError = onHandlerError;
  }

  handlersOf(name) {
    const handlers = this.handlers.get(name);
    if (!handlers) throw new TypeError(`Неизвестное событие: ${String(name)}`);
    return handlers;
  }

  /** Subscribes `handler` to `name`; the returned function unsubscribes it (again is harmless). */
  on(name, handler) {
    if (typeof handler !== 'function') throw new TypeError(`Обработчик события «${name}» должен быть функцией.`);
    const handlers = this.handlersOf(name);
    // A wrapper per subscription, so the same function subscribed twice is called twice and
    // each unsubscribe removes only its own subscription.
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    return () => { handlers.delete(entry); };
  }

  /** Calls every handler of `name` with `payload`, in subscription order. */
  emit(name, payload) {
    const handlers = this.handlersOf(name);
    if (handlers.size === 0) return;
    // A handler may unsubscribe itself or others while the event is delivered.
    for (const entry of [...handlers]) {
      if (!handlers.has(entry)) continue;
      try {
        entry(payload);
      } catch (error) {
        this.onHandlerError(error, name);
      }
    }
  }

  /** Drops every subscription (the owner is being disposed). */
  clear() {
    for (const handlers of this.handlers.values()) handlers.clear();
  }
}
