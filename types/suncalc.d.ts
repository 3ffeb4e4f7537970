// The part of SunCalc (served as /assets/vendor/suncalc.js) the page uses.
export function getTimes(date: Date, lat: number, lng: number): {
  sunrise: Date; sunset: Date; alwaysUp?: boolean; alwaysDown?: boolean; [name: string]: Date | boolean | undefined;
};
export function getPosition(date: Date, lat: number, lng: number): { altitude: number; azimuth: number };
