/** The version the sidebar and the help dialog show. */
export const APP_VERSION = '1.1.0';
