import { Sparkles } from 'lucide-react';

export default function LoadingScreen() {
  return (
    <div className="loading-screen" role="status" aria-live="polite">
      <Sparkles size={32} className="loading-screen__icon" aria-hidden="true" />
      <p className="loading-screen__text">Loading your prompts...</p>
    </div>
  );
}
