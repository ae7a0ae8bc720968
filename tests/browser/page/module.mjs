// A module script runs only when it is served with a JavaScript content type.
import { answer } from "./imported.mjs";
window.moduleAnswer = answer;
