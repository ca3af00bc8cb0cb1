import { BarChart3, Heart, Image, Star, TrendingUp } from 'lucide-react';
import type { ReactNode } from 'react';

import type { DeepReadonly } from '../../model/deepReadonly';
import type { Folder, Prompt } from '../../model/records';
import { libraryStatistics, type BarRow } from '../../library/statistics';
import DialogHeader from '../widgets/DialogHeader';
import Modal from '../widgets/Modal';
import styles from './StatisticsPanel.module.css';

interface StatisticsPanelProps {
  prompts: readonly DeepReadonly<Prompt>[];
  folders: readonly DeepReadonly<Folder>[];
  /** Milliseconds since the epoch: the end of the rolling windows. */
  now: number;
  onClose: () => void;
}

/** A read-only summary of the whole library, computed afresh each time it is drawn. */
export default function StatisticsPanel({ prompts, folders, now, onClose }: StatisticsPanelProps) {
  const stats = libraryStatistics(prompts, folders, now);
  return (
    <Modal layer="base" dim={45} width={680} onBackdropClick={onClose}>
      <DialogHeader
        title="Library Statistics"
        icon={<BarChart3 size={20} className={styles.accent} aria-hidden="true" />}
        onClose={onClose}
      />
      <div className={styles.body}>
        <div className={styles.tiles}>
          <Tile
            icon={<BarChart3 size={14} className={styles.accent} />}
            label="Total"
            value={stats.total}
          />
          <Tile
            icon={<Heart size={14} className={styles.danger} />}
            label="Favorites"
            value={stats.favorites}
            detail={stats.favoritesShare}
          />
          <Tile
            icon={<Star size={14} className={styles.warning} />}
            label="Avg Rating"
            value={stats.averageRating}
            detail={stats.ratedText}
          />
          <Tile
            icon={<Image size={14} className={styles.indigo} />}
            label="With Image"
            value={stats.withImage}
            detail={stats.withImageShare}
          />
        </div>
        <div className={styles.boxes}>
          <Box label="This week" value={stats.thisWeek} trend />
          <Box label="This month" value={stats.thisMonth} trend />
          <Box label="Pinned" value={stats.pinned} />
        </div>
        <Bars title="By Platform" rows={stats.byPlatform} color={() => 'var(--color-accent)'} />
        <Bars
          title="By Folder"
          rows={stats.byFolder}
          color={(row) => row.color ?? 'var(--color-folder-default)'}
        />
        <Bars title="Top Tags" rows={stats.topTags} color={() => 'var(--color-chart-indigo)'} />
      </div>
    </Modal>
  );
}

function Tile({
  icon,
  label,
  value,
  detail,
}: {
  icon: ReactNode;
  label: string;
  value: number | string;
  detail?: string;
}) {
  return (
    <section className={styles.tile} aria-label={label}>
      <div className={styles.tileLabel}>
        <span aria-hidden="true">{icon}</span>
        {label}
      </div>
      <div className={styles.tileValue}>{value}</div>
      {detail !== undefined && <div className={styles.tileDetail}>{detail}</div>}
    </section>
  );
}

function Box({ label, value, trend = false }: { label: string; value: number; trend?: boolean }) {
  return (
    <section className={styles.box} aria-label={label}>
      <div className={styles.boxLabel}>
        {trend && <TrendingUp size={12} className={styles.confirmed} aria-hidden="true" />}
        {label}
      </div>
      <div className={styles.boxValue}>{value}</div>
    </section>
  );
}

function Bars({
  title,
  rows,
  color,
}: {
  title: string;
  rows: readonly BarRow[];
  color: (row: BarRow) => string;
}) {
  if (rows.length === 0) return null;
  return (
    <section className={styles.section} aria-label={title}>
      <h3 className={styles.sectionTitle}>{title}</h3>
      <ul className={styles.rows}>
        {rows.map((row) => (
          <li key={row.label} className={styles.row}>
            <div className={styles.rowText}>
              <span className={styles.rowLabel}>{row.label}</span>
              <span className={styles.rowCount}>{row.count}</span>
            </div>
            <div className={styles.track}>
              <div
                className={styles.fill}
                style={{ width: `${row.percent}%`, background: color(row) }}
              />
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
