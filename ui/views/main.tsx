import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import '../assets/fonts.css';
import '../assets/styles.css';
import { exposeStorageToAutomation, pageStorage } from '../storage/pageStorage';
import { createLibraryController } from '../library/LibraryController';
import App from './App';
import { pageEnvironment } from '../platform/pageEnvironment';

const container = document.getElementById('root');
if (!container) {
  throw new Error('Lumicrate: #root element missing from index.html');
}

const storage = pageStorage();
exposeStorageToAutomation(storage);
const controller = createLibraryController(pageEnvironment(storage));

createRoot(container).render(
  <StrictMode>
    <App controller={controller} />
  </StrictMode>,
);
