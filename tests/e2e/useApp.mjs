// One application for a group of tests: started before the group's first test, closed after its
// last. `app()` is the running application; `app.restart()` starts it again on the same folders.
import { after, before } from 'node:test';

import { launchApp } from './webdriver.mjs';

/**
 * `ready(session)`, if given, is awaited once the application is up (say, for its grid). The
 * options may be a function, called when the application starts, for values known only then.
 */
export function useApp(given = {}) {
  const holder = {};
  before(async () => {
    const { ready, ...options } = typeof given === 'function' ? given() : given;
    holder.app = await launchApp(options);
    if (ready) await ready(holder.app.session);
  });
  after(async () => {
    await holder.app?.close();
  });
  const app = () => holder.app;
  app.restart = async () => {
    holder.app = await holder.app.restart();
    return holder.app;
  };
  return app;
}
