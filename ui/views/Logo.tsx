import logoUrl from '../assets/logo.svg';

/** The product's badge, drawn from the same file as the application's icons. */
export default function Logo({ size = 32 }: { size?: number }) {
  return <img src={logoUrl} width={size} height={size} alt="" aria-hidden="true" />;
}
