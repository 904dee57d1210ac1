import inputagent from './index.js';

export * from './index.js';
export default inputagent;
