import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../assets/fonts.css';
import '../assets/styles.css';
import { exposeStorageToAutomation } from '../client/pageStorage';
import App from './App';

const container = document.getElementById('root');
if (!container) {
  throw new Error('Lumicrate: #root element missing from index.html');
}

exposeStorageToAutomation();

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
