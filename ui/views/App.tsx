import LoadingScreen from './LoadingScreen';

export default function App() {
  return (
    <div className="app">
      <LoadingScreen />
    </div>
  );
}
