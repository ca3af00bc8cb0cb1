// The product's badge: a gold coin with a watchful eye on a dark rounded square.
export default function Logo({ size = 32 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id="logo-coin" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#f4cd75" />
          <stop offset="1" stopColor="#c08a34" />
        </linearGradient>
        <radialGradient id="logo-iris" cx="0.4" cy="0.35" r="0.75">
          <stop offset="0" stopColor="#7df0cd" />
          <stop offset="1" stopColor="#0ea77b" />
        </radialGradient>
      </defs>
      <rect width="32" height="32" rx="8" fill="#1e293b" />
      <circle cx="16" cy="16" r="11" fill="url(#logo-coin)" stroke="#8a5a1e" strokeWidth="1.6" />
      <path d="M8.5 16 Q16 9.2 23.5 16 Q16 22.8 8.5 16 Z" fill="#1e293b" />
      <circle cx="16" cy="16" r="3.6" fill="url(#logo-iris)" />
      <ellipse cx="16" cy="16" rx="0.9" ry="2.8" fill="#0f172a" />
      <circle cx="17.4" cy="14.6" r="0.9" fill="#ffffff" />
    </svg>
  );
}
